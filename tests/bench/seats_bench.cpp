// How the teacher's window copes with a full and busy class: "online" from
// hundreds of distinct addresses, the periodic ageing of a large table, and
// rebuilding the seat tiles.
#include "main_window_fixture.h"

#include <QScrollArea>
#include <benchmark/benchmark.h>

namespace {

QByteArray teacher_config(int seats, int rows)
{
    return QByteArray(R"({"classname":"c","iamteacher":true,"totalnumber":)") + QByteArray::number(seats) +
           R"(,"linenumber":)" + QByteArray::number(rows) + "}";
}

QString address(int i) { return QString("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256); }

}  // namespace

// The first "online" of `state.range(0)` distinct machines: each one appends
// a seat, recounts and enables its tile.
void BM_OnlineFromDistinctAddresses(benchmark::State& state)
{
    const int machines = static_cast<int>(state.range(0));
    QStringList addresses, names;
    for (int i = 0; i < machines; ++i) {
        addresses << address(i);
        names << QString("学生%1").arg(i);
    }
    for (auto _ : state) {
        state.PauseTiming();
        MainWindowFixture f;
        f.write_config(teacher_config(32, 4));
        Tfrmmain& w = f.make();
        state.ResumeTiming();
        for (int i = 0; i < machines; ++i)
            w.online_action(addresses[i], names[i]);
        benchmark::DoNotOptimize(w.seats.lbip.size());
        state.PauseTiming();
        f.window.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * machines);
    state.counters["s_per_message"] =
        benchmark::Counter(static_cast<double>(state.iterations() * machines),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OnlineFromDistinctAddresses)->Arg(500)->Unit(benchmark::kMillisecond);

// Repeat announcements from a class that is already known (the steady state).
void BM_OnlineRepeatedFromKnownAddresses(benchmark::State& state)
{
    const int machines = static_cast<int>(state.range(0));
    MainWindowFixture f;
    f.write_config(teacher_config(32, 4));
    Tfrmmain& w = f.make();
    for (int i = 0; i < machines; ++i)
        w.online_action(address(i), "n");
    int i = 0;
    for (auto _ : state) {
        w.online_action(address(i), "n");
        i = (i + 1) % machines;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnlineRepeatedFromKnownAddresses)->Arg(500)->Unit(benchmark::kMicrosecond);

// One announcement with its ageing over a table of `state.range(0)` seats, all below the seat count.
void BM_AnnouncementAgeing(benchmark::State& state)
{
    const int machines = static_cast<int>(state.range(0));
    MainWindowFixture f;
    f.write_config(teacher_config(machines, 10));
    Tfrmmain& w = f.make();
    for (int i = 0; i < machines; ++i)
        w.online_action(address(i), "n");
    for (auto _ : state)
        w.online(nullptr);
    state.SetItemsProcessed(state.iterations() * machines);
}
BENCHMARK(BM_AnnouncementAgeing)->Arg(500)->Unit(benchmark::kMicrosecond);

// Rebuilding `state.range(0)` tiles: clearing, copying the template, drawing
// each name, laying them out.
void BM_RebuildTiles(benchmark::State& state)
{
    const int seats = static_cast<int>(state.range(0));
    MainWindowFixture f;
    f.write_config(teacher_config(seats, 5));
    Tfrmmain& w = f.make();
    w.ScrollBox1->resize(1280, 620);
    for (auto _ : state)
        w.cmdresetlocationClick(&w);
    benchmark::DoNotOptimize(w.tiles().size());
    state.SetItemsProcessed(state.iterations() * seats);
}
BENCHMARK(BM_RebuildTiles)->Arg(100)->Unit(benchmark::kMillisecond);

// Laying out `state.range(0)` existing tiles, as every resize does.
void BM_LayOutTiles(benchmark::State& state)
{
    const int seats = static_cast<int>(state.range(0));
    MainWindowFixture f;
    f.write_config(teacher_config(seats, 5));
    Tfrmmain& w = f.make();
    int width = 1000;
    for (auto _ : state) {
        w.ScrollBox1->resize(width, 620);
        width = width == 1000 ? 1200 : 1000;
        w.cmdresetlocationClick(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * seats);
}
BENCHMARK(BM_LayOutTiles)->Arg(100)->Unit(benchmark::kMicrosecond);
