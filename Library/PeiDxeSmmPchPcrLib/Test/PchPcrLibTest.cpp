/** @file
  PCR register access: which offsets are accepted, what a refused offset
  prints and asserts, and that a refused access never reaches a register.
**/
#include <Library/PeiDxeSmmPchCycleDecodingLib/Test/DecodeFixture.h>

#include <Library/PeiDxeSmmPchPcrLib/PchPcrLib.h>

namespace {

using decode_test::REGISTER_WRITE;

class PcrLibTest : public decode_test::DECODE_FIXTURE {
protected:
  /** Memory accesses inside the 16 MiB PCR window. **/
  size_t
  PcrAccesses () const
  {
    size_t Count = 0;
    for (const sim::TRACE_ENTRY &Entry : Board->Trace ()) {
      // The comparison adds 1 for a match and 0 otherwise, for reads and writes alike. Shifting
      // out the low 24 bits leaves the window number: FD4D2234h gives FDh, so any port and offset
      // counts.
      Count += Entry.Space == sim::TRACE_SPACE::Mmio && (Entry.Address >> 24) == 0xFD;
    }
    return Count;
  }
};

struct OFFSET_CASE {
  UINT32       Offset;
  BOOLEAN      Valid;
  const char   *Message;   // printed when refused
};

// FFFCh is the highest offset accepted. The refused rows separate the two conditions: 27BEh and
// FFFDh are in range but leave 2 and 1 under the mask 3, while 10000h is aligned but above FFFFh.
const OFFSET_CASE OFFSETS[] = {
  { 0x00002234, TRUE,  "" },
  { 0x0000FFFC, TRUE,  "" },
  { 0x00000000, TRUE,  "" },
  { 0x000027BE, FALSE, "PCR offset error. Invalid Offset: 27be Size: 4" },
  { 0x00010000, FALSE, "PCR offset error. Invalid Offset: 10000 Size: 4" },
  { 0x0000FFFD, FALSE, "PCR offset error. Invalid Offset: fffd Size: 4" },
};

TEST_F (PcrLibTest, OffsetCheckPrintsTheOffsetAndSizeWithoutALineEnd)
{
  Start ();
  for (const OFFSET_CASE &Case : OFFSETS) {
    Mark ();
    EXPECT_EQ (PchIsPcrOffsetValid (Case.Offset, 4), Case.Valid) << std::hex << Case.Offset;
    // This compares the whole text, so a line end added to the message, or output left from an
    // earlier case, fails it.
    EXPECT_EQ (Console (), Case.Message);
    EXPECT_EQ (Assertions (), 0u) << "the check itself does not assert";
  }
}

TEST_F (PcrLibTest, ValidOffsetReachesThePortRegister)
{
  Start ();
  Pch.Pcr->Set (0x4D, 0x2234, 0x80000001);
  EXPECT_EQ (PcrRead32 (0x4D, 0x2234), 0x80000001u);
  EXPECT_EQ (PcrWrite32 (0x4D, 0x27BC, 0x000C00E1), 0x000C00E1u);
  EXPECT_EQ (Writes (), (std::vector<REGISTER_WRITE>{ { "PCR", 0x27BC, 0x000C00E1 } }));
  // Stops the test here on a mismatch, since the lines below index the trace. Entry 0 is the read,
  // which ran first: FD000000h | 4D0000h | 2234h.
  ASSERT_EQ (PcrAccesses (), 2u);
  EXPECT_EQ (Board->Trace ()[0].Address, 0xFD4D2234u) << "FD000000h | port << 16 | offset";
  EXPECT_EQ (Board->Trace ()[0].Width, 4);
}

TEST_F (PcrLibTest, RefusedOffsetAssertsAndTouchesNoRegister)
{
  Start ();
  // 27BCh is the dword that holds 27BEh; a read rounded down to it would return 12345678h instead
  // of all ones.
  Pch.Pcr->Set (0x4D, 0x27BC, 0x12345678);
  EXPECT_EQ (PcrRead32 (0x4D, 0x27BE), 0xFFFFFFFFu) << "reads as a register nobody answers";
  // PcrWrite32 narrows the offset to 16 bits for the address, so without the check 10000h would
  // become 0 and the data would land in register 0.
  EXPECT_EQ (PcrWrite32 (0x4D, 0x10000, 0xCAFE0001), 0xCAFE0001u);
  EXPECT_EQ (PcrAccesses (), 0u) << "neither access reached the PCR window";
  EXPECT_EQ (Pch.Pcr->Get (0x4D, 0x27BC), 0x12345678u);
  EXPECT_EQ (Pch.Pcr->Get (0x4D, 0x0000), 0u) << "offset 10000h must not wrap to 0";
  // One from the read and one from the write; each returns after its assertion, which lets the
  // test carry on.
  EXPECT_EQ (Assertions (), 2u);
  const std::string Text = Console ();
  EXPECT_NE (Text.find ("PCR offset error. Invalid Offset: 27be Size: 4"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("PCR offset error. Invalid Offset: 10000 Size: 4"), std::string::npos) << Text;
  EXPECT_NE (Text.find ("): PchIsPcrOffsetValid (Offset, 4)\n"), std::string::npos) << Text;
}

} // namespace
