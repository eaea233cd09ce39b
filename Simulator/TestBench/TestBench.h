/** @file
  A partial simulated board for tests that drive the module's libraries
  against a few device models, without a whole boot: power on, the devices
  the test asks for, a PEI Foundation, the board bound to the host backend.

    sim::TEST_BENCH Bench;
    Bench.WithPch (Description).WithSmbus (Description, Wiring).WithFoundation ({ .HobBytes = 4096 }).Bind ();
    SmbusLibRead (...);                          // reaches Bench.Board ()

  The bench owns the board and every device on it; it unbinds the board
  when it goes. Descriptions are read when a device attaches; the FRU image
  of an SMBus wiring is referenced, so the description it came from must
  outlive the bench.
**/
#ifndef SIMULATOR_TEST_BENCH_TEST_BENCH_H_
#define SIMULATOR_TEST_BENCH_TEST_BENCH_H_

#include <Core/Board.h>
#include <Devices/GpioCommunity.h>
#include <Devices/LpcDecode.h>
#include <Devices/PchDevices.h>
#include <Devices/SmbusController.h>
#include <PeiCore/PeiFoundation.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace sim {

/** Memory of the bench's PEI Foundation; free bytes hold the fill patterns (a read past a buffer shows). **/
struct TEST_BENCH_MEMORY {
  size_t    HobBytes  = 4096;
  size_t    PoolBytes = 0;      // 0: no pool
  UINT64    HobFill   = 0;
  UINT64    PoolFill  = 0;
};

class TEST_BENCH {
public:
  /** Power on: module globals back at their built-in values, a board with no devices. **/
  TEST_BENCH ();
  ~TEST_BENCH ();
  TEST_BENCH (const TEST_BENCH &)            = delete;
  TEST_BENCH &operator= (const TEST_BENCH &) = delete;

  /** Whether stores to module globals stick (FALSE: execute in place). **/
  TEST_BENCH &WithModuleGlobalsWritable (BOOLEAN Writable);

  /** The legacy and PCH device set of Description (AttachPchDevices). **/
  TEST_BENCH &WithPch (const PCH_DEVICES_DESCRIPTION &Description = {});

  /** The CPLD and board windows behind the LPC/eSPI bridge, in the decode state Decode; after WithPch. **/
  TEST_BENCH &WithLpcDecode (const LPC_DECODE_DESCRIPTION &Decode = {});

  /** Both GPIO communities behind the sideband bridge, pads in their reset state but Pads; after WithPch. **/
  TEST_BENCH &WithGpio (const std::vector<GPIO_PAD_STATE> &Pads = {});

  /** The SMBus controller of Description, wired as Wiring says (Board/BoardParts.h: SmbusWiring). **/
  TEST_BENCH &WithSmbus (const SMBUS_DESCRIPTION &Description, const SMBUS_WIRING &Wiring);

  /** A PEI Foundation in memory of its own; its services table is the board's PEI Services pointer. **/
  TEST_BENCH &WithFoundation (const TEST_BENCH_MEMORY &Memory = {});

  /** A PEI Services pointer of the test's own (a hand-made table) in place of a foundation's. **/
  TEST_BENCH &WithPeiServices (const VOID *PeiServices);

  /** Bind the board to the host backend: the module's hardware accesses reach it from now on. **/
  TEST_BENCH &Bind ();

  BOARD                    &Board () { return *mBoard; }
  PCH_DEVICE_SET           &Pch () { return mPch; }
  LPC_DECODE_SET           &LpcDecode () { return mLpcDecode; }
  GPIO_COMMUNITIES         &Gpio () { return mGpio; }
  SMBUS_CONTROLLER         *Smbus () { return mSmbus; }
  peicore::PEI_FOUNDATION  &Foundation () { return *mFoundation; }

private:
  std::unique_ptr<BOARD>                    mBoard;
  PCH_DEVICE_SET                            mPch{};
  LPC_DECODE_SET                            mLpcDecode;
  GPIO_COMMUNITIES                          mGpio;
  SMBUS_CONTROLLER                          *mSmbus = nullptr;
  std::vector<UINT64>                       mHobs;
  std::vector<UINT64>                       mPool;
  std::unique_ptr<peicore::PEI_FOUNDATION>  mFoundation;
  BOOLEAN                                   mBound = FALSE;
};

} // namespace sim

#endif // SIMULATOR_TEST_BENCH_TEST_BENCH_H_
