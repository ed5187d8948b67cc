#pragma once
// "config.json": where it lies, how it is read into the main window's fields,
// and the two writers' changes to the document.
#include "core/json_document.h"

#include <optional>
#include <string>
#include <vector>

struct ConfigFields {
    std::string classname;
    std::string myname;
    int totalnumber = 0;
    int linenumber = 0;
    bool idteacher = false;
    bool idrecordmp4 = false;
    std::string mp4folder;
    bool iddebug = false;
};

struct ConfigSeat {
    std::string ip;
    std::string name;
};

struct ConfigRead {
    std::optional<JsonValue> jcfg;       // none after a file that is not a JSON object
    ConfigFields fields;
    std::vector<ConfigSeat> seats;       // the "ip" array's elements read before any read error
    bool has_ip_array = false;           // `jip` was set
    std::vector<std::string> log;        // lines for the diagnostic log, in order
};

// Folder part of the program path, up to and including the last "/" ("" when
// there is none): the Linux build's rule, applied to argument zero.
std::string folder_of_program_path(const std::string& path);

// The default document when there is no file: app, classname "", iamteacher
// false, myname "noname".
JsonValue default_config_document();

// Reads the configuration. `file_bytes` is the whole file, or nothing when
// there is no file named `jsonfile`.
ConfigRead read_config(const std::optional<std::string>& file_bytes, const std::string& jsonfile);

// Writer 1 (settings confirmed): replaces the seven edited keys in order.
void apply_settings_to_document(JsonValue& jcfg, const ConfigFields& fields);
// Writer 2 (debug toggle): replaces "iddebug".
void apply_debug_to_document(JsonValue& jcfg, bool iddebug);
