#include "platform/process.h"

namespace {
// Not built yet: does nothing.
class NoProcesses : public ProcessControl {
public:
    void run(const std::string&, ProgRole) override {}
    void stop(const std::string&, ProgRole) override {}
    void kill(const std::string&, ProgRole) override {}
    void open_document(const std::string&) override {}
    void open_folder(const std::string&) override {}
};
}  // namespace

std::unique_ptr<ProcessControl> make_system_process_control() { return std::make_unique<NoProcesses>(); }
