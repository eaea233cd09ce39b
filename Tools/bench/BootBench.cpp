/** @file
  Boots per second of the simulated board, host time, for the two paths of
  board identification: the FRU answers (default board) and the FRU is
  absent (the reader uses up its attempts). The counter virtual_ms is the
  virtual time one boot takes; smbus_transactions the bus traffic per boot.
**/
#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

sim::BOARD_DESCRIPTION
Builtin (
  const char  *Name
  )
{
  const sim::BUILTIN_BOARD *Board = sim::FindBuiltinBoard (Name);
  if (Board == nullptr) {
    std::fprintf (stderr, "no built-in board '%s'\n", Name);
    std::abort ();
  }

  return Board->Make ();
}

VOID
BootBoard (
  benchmark::State  &State,
  const char        *Name
  )
{
  const sim::BOARD_DESCRIPTION Board = Builtin (Name);
  UINT64                       ElapsedUs    = 0;
  UINT64                       Transactions = 0;
  UINT64                       BoardId      = 0;
  for (auto _ : State) {
    sim::BOOT_RESULT Result = sim::RunBoot (Board);
    ElapsedUs    = Result.ElapsedUs;
    Transactions = Result.SmbusTransactions;
    BoardId      = Result.Record.has_value () && Result.Record->size () > 0x68 ? (*Result.Record)[0x68] : 0xFFFF;
    benchmark::DoNotOptimize (Result);
  }

  State.SetItemsProcessed (static_cast<int64_t>(State.iterations ()));
  State.counters["virtual_ms"]         = static_cast<double>(ElapsedUs) / 1000.0;
  State.counters["smbus_transactions"] = static_cast<double>(Transactions);
  State.counters["board_id"]           = static_cast<double>(BoardId);
}

VOID
BM_BootFruPresent (
  benchmark::State  &State
  )
{
  BootBoard (State, "default");
}

VOID
BM_BootFruAbsent (
  benchmark::State  &State
  )
{
  BootBoard (State, "no-fru");
}

VOID
BM_BootPlatformDataRegion (
  benchmark::State  &State
  )
{
  BootBoard (State, "pdr");
}

BENCHMARK (BM_BootFruPresent)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BootFruAbsent)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BootPlatformDataRegion)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN ();
