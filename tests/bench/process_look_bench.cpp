// One look at the process list while the user runs many programs without any
// environment (`env -i sh -c 'sleep 600; :'`): whether a conversion runs (a
// shut-down and a recording's start ask it), a stop's look for the recorder,
// and the check for another writer of the capture file.
#include "platform/linux/process_linux.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `count` shells of this user with an empty environment, ended when it goes.
class EnvironmentlessShells {
public:
    explicit EnvironmentlessShells(int count)
    {
        // Each in a process group of its own, so that its sleep ends with it.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        for (int i = 0; i < count; ++i) {
            char env[] = "env", dash_i[] = "-i", sh[] = "sh", dash_c[] = "-c", line[] = "sleep 600; :";
            char* argv[] = {env, dash_i, sh, dash_c, line, nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "env", nullptr, &attr, argv, environ) == 0)
                pids_.push_back(pid);
        }
        posix_spawnattr_destroy(&attr);
        // Each has become the shell, with nothing in its environment.
        for (pid_t pid : pids_)
            while (read_text("/proc/" + std::to_string(pid) + "/comm") != "sh\n" ||
                   read_text("/proc/" + std::to_string(pid) + "/environ") != "")
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~EnvironmentlessShells()
    {
        for (pid_t pid : pids_)
            ::kill(-pid, SIGKILL);
        for (pid_t pid : pids_)
            ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

}  // namespace

void BM_ConversionsRunningBesideEnvironmentlessShells(benchmark::State& state)
{
    EnvironmentlessShells shells(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(linux_processes::conversions_running());
}
BENCHMARK(BM_ConversionsRunningBesideEnvironmentlessShells)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StopLookBesideEnvironmentlessShells(benchmark::State& state)
{
    EnvironmentlessShells shells(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(linux_processes::own_processes("ffmpeg", ProgRole::Recorder));
}
BENCHMARK(BM_StopLookBesideEnvironmentlessShells)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriterOfTheCaptureFileBesideEnvironmentlessShells(benchmark::State& state)
{
    EnvironmentlessShells shells(static_cast<int>(state.range(0)));
    const std::string file = "/tmp/orvanta-bench-recordfile.wav";
    std::fclose(std::fopen(file.c_str(), "wb"));
    for (auto _ : state)
        benchmark::DoNotOptimize(linux_processes::writer_of(file));
    std::remove(file.c_str());
}
BENCHMARK(BM_WriterOfTheCaptureFileBesideEnvironmentlessShells)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
