/** @file
  A partial simulated board for library tests.
**/
#include "TestBench.h"

#include <Host/HostPlatform.h>

#include <gtest/gtest.h>

namespace sim {

TEST_BENCH::TEST_BENCH ()
{
  HostModuleGlobalsReset ();
  mBoard = std::make_unique<BOARD> ();
}

// Only a bench that was bound touches the backend, so a bench that never called Bind leaves the
// current binding alone. The unbinding runs in the destructor body, before mBoard is destroyed, so
// the backend is not left with a pointer to a dead board.
TEST_BENCH::~TEST_BENCH ()
{
  if (mBound) {
    HostPlatformBind (nullptr);
  }
}

TEST_BENCH &
TEST_BENCH::WithModuleGlobalsWritable (
  BOOLEAN  Writable
  )
{
  mBoard->SetModuleGlobalsWritable (Writable);
  return *this;
}

TEST_BENCH &
TEST_BENCH::WithPch (
  const PCH_DEVICES_DESCRIPTION  &Description
  )
{
  mPch = AttachPchDevices (*mBoard, Description);
  return *this;
}

TEST_BENCH &
TEST_BENCH::WithLpcDecode (
  const LPC_DECODE_DESCRIPTION  &Decode
  )
{
  EXPECT_NE (mPch.Lpc, nullptr) << "the LPC decode sits behind the PCH device set (WithPch)";
  // The references taken here come from mPch, which WithPch fills, so that call has to come first.
  mLpcDecode = AttachLpcDecode (*mBoard, *mPch.Lpc, *mPch.Pcr, Decode);
  return *this;
}

TEST_BENCH &
TEST_BENCH::WithGpio (
  const std::vector<GPIO_PAD_STATE>  &Pads
  )
{
  EXPECT_NE (mPch.P2sb, nullptr) << "the GPIO communities sit behind the sideband bridge (WithPch)";
  mGpio = AttachGpioCommunities (*mBoard, *mPch.P2sb, Pads);
  return *this;
}

TEST_BENCH &
TEST_BENCH::WithSmbus (
  const SMBUS_DESCRIPTION  &Description,
  const SMBUS_WIRING       &Wiring
  )
{
  mSmbus = AttachSmbus (*mBoard, Description, Wiring);
  return *this;
}

TEST_BENCH &
TEST_BENCH::WithFoundation (
  const TEST_BENCH_MEMORY  &Memory
  )
{
  // Sizes are rounded up to whole 64-bit words, which also aligns the memory to 8 bytes: 4096
  // bytes give 512 words, 4097 give 513 (4104 bytes).
  mHobs.assign ((Memory.HobBytes + 7) / 8, Memory.HobFill);
  mPool.assign ((Memory.PoolBytes + 7) / 8, Memory.PoolFill);
  peicore::PEI_FOUNDATION_CONFIG Config;
  Config.HobMemory      = reinterpret_cast<UINT8 *>(mHobs.data ());
  Config.HobMemorySize  = mHobs.size () * 8;
  Config.PoolMemory     = mPool.empty () ? nullptr : reinterpret_cast<UINT8 *>(mPool.data ());
  Config.PoolMemorySize = mPool.size () * 8;
  mFoundation           = std::make_unique<peicore::PEI_FOUNDATION> ();
  EXPECT_EQ (mFoundation->Initialize (Config), EFI_SUCCESS);
  mBoard->SetPeiServicesPointer (mFoundation->Services ());
  return *this;
}

TEST_BENCH &
TEST_BENCH::WithPeiServices (
  const VOID  *PeiServices
  )
{
  // This is the same board pointer that WithFoundation sets, so the later of the two calls wins.
  mBoard->SetPeiServicesPointer (PeiServices);
  return *this;
}

TEST_BENCH &
TEST_BENCH::Bind ()
{
  HostPlatformBind (mBoard.get ());
  // Tells the destructor that there is a binding to undo.
  mBound = TRUE;
  return *this;
}

} // namespace sim
