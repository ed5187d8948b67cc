#pragma once
// A ProcessControl that runs nothing and records every call, for tests.
#include "platform/process.h"

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

struct ProcessCall {
    std::string op;      // "run", "stop", "kill", "open_document", "open_folder"
    std::string arg;
    ProgRole role = ProgRole::Any;
    bool operator==(const ProcessCall&) const = default;
};

// How GoogleTest shows roles and calls when a comparison fails (it finds
// these beside their types): as text, not as the bytes of the objects.
inline const char* prog_role_name(ProgRole role)
{
    switch (role) {
    case ProgRole::Any: return "Any";
    case ProgRole::Encoder: return "Encoder";
    case ProgRole::Player: return "Player";
    case ProgRole::Recorder: return "Recorder";
    case ProgRole::Converter: return "Converter";
    case ProgRole::Other: return "Other";
    }
    return nullptr;
}

inline void PrintTo(ProgRole role, std::ostream* os)
{
    if (const char* name = prog_role_name(role))
        *os << "ProgRole::" << name;
    else
        *os << "ProgRole(" << static_cast<int>(role) << ")";
}

inline void PrintTo(const ProcessCall& call, std::ostream* os)
{
    *os << call.op << "(\"" << call.arg << "\", ";
    PrintTo(call.role, os);
    *os << ")";
}

class RecordingProcesses : public ProcessControl {
public:
    std::vector<ProcessCall> calls;
    void run(const std::string& line, ProgRole role) override { calls.push_back({"run", line, role}); }
    void stop(const std::string& name, ProgRole role) override { calls.push_back({"stop", name, role}); }
    void kill(const std::string& name, ProgRole role) override { calls.push_back({"kill", name, role}); }
    void open_document(const std::string& path) override { calls.push_back({"open_document", path, ProgRole::Any}); }
    void open_folder(const std::string& path) override { calls.push_back({"open_folder", path, ProgRole::Any}); }
    // How many more times conversions_running() answers that one still runs.
    int conversions_running_left = 0;
    bool conversions_running() override
    {
        if (conversions_running_left <= 0)
            return false;
        --conversions_running_left;
        return true;
    }
    // A conversion is recorded as a run of ProgRole::Converter. It ends as
    // conversion_outcome says, once conversion_looks_running more looks at
    // any conversion have answered that it still runs.
    ConversionEnd conversion_outcome = ConversionEnd::Succeeded;
    int conversion_looks_running = 0;
    // When above 0, a conversion writes its mp3 (the line's last quoted
    // name) at once, whole frames of that many seconds, as ffmpeg would.
    double mp3_seconds_made = 0;
    long start_conversion(const std::string& line) override
    {
        run(line, ProgRole::Converter);
        const auto close = line.rfind('"');
        const auto open = close == std::string::npos || close == 0 ? std::string::npos : line.rfind('"', close - 1);
        if (mp3_seconds_made > 0 && open != std::string::npos) {
            // MPEG 2.5 at 8000 Hz: 72-byte frames of 0.072 s.
            std::ofstream mp3(line.substr(open + 1, close - open - 1), std::ios::binary);
            const std::string frame = std::string("\xFF\xE3\x18\x00", 4) + std::string(68, '\0');
            for (double at = 0; at < mp3_seconds_made; at += 0.072)
                mp3 << frame;
        }
        return long(calls.size());
    }
    ConversionEnd conversion_end(long) override
    {
        if (conversion_looks_running > 0) {
            --conversion_looks_running;
            return ConversionEnd::Running;
        }
        return conversion_outcome;
    }
    // What writer_of() answers: another program recording into the file.
    std::string writer;
    std::string writer_of(const std::string&) override { return writer; }
    // Lets the build's own log lines through, as the real implementations do.
    void emit_log(const std::string& line) { log(line); }
};
