/** @file
  POST_CODE_PORTS: post-code and checkpoint ports with a write log.
**/
#include "PostCodePorts.h"

#include "DeviceText.h"

#include <Core/Board.h>

namespace sim {

/** One port: knows its own address and reports to the owner. **/
class POST_CODE_PORTS::PORT : public IO_DEVICE {
public:
  PORT (POST_CODE_PORTS &Owner, UINT16 Base, UINT8 Length, const char *Name)
    : mOwner (Owner), mBase (Base), mLength (Length), mName (Name) {}

  UINT32
  IoRead (UINT16 Offset, UINT8 Width) override
  {
    // Reads do not ask the gate: a read of 84h is counted and answered even while writes are
    // dropped. The other ports read as all ones.
    if (mBase == PORT_DELAY84) {
      mOwner.mDelayReads++;
      return mOwner.mLast84;
    }
    return 0xFFFFFFFFu;
  }

  VOID
  IoWrite (UINT16 Offset, UINT8 Width, UINT32 Value) override
  {
    if (!Forwarded (Offset)) {
      return;   // the bridge does not forward the cycle: nobody sees it
    }
    if (mBase == PORT_DELAY84) {
      // Only the low byte is kept for reading back; the log entry below keeps the whole Value.
      mOwner.mLast84 = static_cast<UINT8>(Value);
    }
    // The logged address includes the offset, so a write at E9h is logged as port E9h and ValuesAt
    // (E8h) does not return it.
    mOwner.mLog.push_back ({ static_cast<UINT16>(mBase + Offset), Value, Width });
  }

  std::string
  RegisterName (UINT16 Offset) const override
  {
    std::string Text = Offset == 0 ? mName : mName + "+" + DeviceHex (Offset, 1);
    return Forwarded (Offset) ? Text : Text + " (not decoded)";
  }

  UINT16 Base () const { return mBase; }
  POST_CODE_PORTS &Owner () const { return mOwner; }
  UINT8  Length () const { return mLength; }
  VOID   SetGate (DECODE_GATE Gate) { mGate = std::move (Gate); }

private:
  // An empty gate lets everything through. A gate that is set is asked again on each access with
  // the full port number, so a change in decoding counts from the next access on.
  BOOLEAN Forwarded (UINT16 Offset) const { return !mGate || mGate (static_cast<UINT16>(mBase + Offset)); }

  POST_CODE_PORTS &mOwner;
  UINT16           mBase;
  UINT8            mLength;
  std::string      mName;
  DECODE_GATE      mGate;
};

POST_CODE_PORTS::POST_CODE_PORTS ()
{
  mPorts.push_back (std::make_unique<PORT>(*this, PORT_POST80, 1, "post code"));
  mPorts.push_back (std::make_unique<PORT>(*this, PORT_DELAY84, 1, "delay port"));
  mPorts.push_back (std::make_unique<PORT>(*this, PORT_CHECKPOINT, 4, "checkpoint"));
  mPorts.push_back (std::make_unique<PORT>(*this, PORT_BOARD_POST, 1, "board post code"));
}

// Defaulted here, where PORT is a complete type, because unique_ptr needs that to delete the
// ports.
POST_CODE_PORTS::~POST_CODE_PORTS () = default;

VOID
POST_CODE_PORTS::Attach (
  BOARD  &Board
  )
{
  for (auto &Port : mPorts) {
    // The board is given a plain pointer; ownership stays with mPorts.
    Board.MapIo (Port->Base (), Port->Length (), Port.get (), "POST");
  }
}

POST_CODE_PORTS *
POST_CODE_PORTS::OwnerOf (
  IO_DEVICE  *Device
  )
{
  // The cast gives nullptr both for another kind of device and for a null Device.
  PORT *Port = dynamic_cast<PORT *>(Device);
  return Port == nullptr ? nullptr : &Port->Owner ();
}

VOID
POST_CODE_PORTS::SetDecodeGate (
  UINT16       Base,
  DECODE_GATE  Gate
  )
{
  for (auto &Port : mPorts) {
    if (Port->Base () == Base) {
      // Moving the gate inside the loop works because the bases are distinct, so at most one port
      // matches.
      Port->SetGate (std::move (Gate));
    }
  }
}

std::vector<UINT32>
POST_CODE_PORTS::ValuesAt (
  UINT16  Port
  ) const
{
  std::vector<UINT32> Values;
  for (const auto &Entry : mLog) {
    if (Entry.Port == Port) {
      Values.push_back (Entry.Value);
    }
  }
  return Values;
}

} // namespace sim
