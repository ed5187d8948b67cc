#include "core/guid_text.h"
#include "platform/guid.h"

#include <array>
#include <dlfcn.h>
#include <random>

namespace {

using uuid_generate_time_fn = void (*)(unsigned char*);

// libuuid is loaded when first needed, so a machine without it still starts.
uuid_generate_time_fn load_uuid_generate_time()
{
    static uuid_generate_time_fn fn = [] {
        void* lib = dlopen("libuuid.so.1", RTLD_NOW);
        return lib ? reinterpret_cast<uuid_generate_time_fn>(dlsym(lib, "uuid_generate_time")) : nullptr;
    }();
    return fn;
}

}  // namespace

std::string new_system_guid_text()
{
    std::array<std::uint8_t, 16> bytes{};
    if (auto fn = load_uuid_generate_time()) {
        fn(bytes.data());
    } else {
        // Without libuuid every run still needs an identity no other machine has.
        std::random_device rd;
        for (auto& b : bytes)
            b = std::uint8_t(rd());
        bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
        bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    }
    return guid_text(guid_fields_from_uuid_bytes(bytes));
}
