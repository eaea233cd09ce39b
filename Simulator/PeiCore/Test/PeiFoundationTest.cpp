/** @file
  Tests of the PEI Foundation model and the firmware volume builder: PPI and
  notify database, HOB list and its move to permanent memory, firmware volume
  and file walk, pool and status codes. No simulated board is involved.
**/
#include <Formats/FirmwareVolume/FirmwareVolumeFormat.h>
#include <Formats/FirmwareVolume/FvBuilder.h>
#include <PeiCore/PeiFoundation.h>
#include <Ppi/MemoryDiscovered.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace peicore;

namespace {

// Id is OR-ed into the low half of Data1 and repeated in the last byte, so ids up to 0xFFFF give
// distinct GUIDs. WalkNames depends on this layout: it reads Data1 & 0xFF, so TestGuid (0x10)
// comes back as 0x10.
EFI_GUID
TestGuid (
  UINT32  Id
  )
{
  return EFI_GUID { 0x5EED0000u | Id, 0x1234, 0x5678, { 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, (UINT8)Id } };
}

// Descriptors hold pointers to these GUIDs, not copies, so they have static storage and outlive
// every descriptor built in a test body.
const EFI_GUID  kGuidA = TestGuid (1);
const EFI_GUID  kGuidB = TestGuid (2);
const EFI_GUID  kGuidC = TestGuid (3);

// A byte compare is exact here because EFI_GUID is 4 + 2 + 2 + 8 = 16 bytes without padding.
BOOLEAN
SameGuid (
  const EFI_GUID  &A,
  const EFI_GUID  &B
  )
{
  return std::memcmp (&A, &B, sizeof (EFI_GUID)) == 0;
}

//
// A notify descriptor with a name; the call-back finds the name through the
// descriptor address, as a PEIM finds its private data.
//
struct PROBE {
  // Must stay the first member: RecordNotify casts the descriptor address it receives straight to
  // a PROBE address.
  EFI_PEI_NOTIFY_DESCRIPTOR    Descriptor;
  // Borrowed pointer; the tests pass string literals, which outlive the probe.
  const char                   *Name;
};

// One line of the call log. Ppi is the interface pointer handed to the call-back, which the tests
// compare with the address of the installed interface.
struct NOTIFY_CALL {
  // The probe's name when the call-back is entered, or the name plus " end" once its action has
  // returned.
  std::string                Event;
  CONST EFI_PEI_SERVICES     **Services;
  VOID                       *Ppi;
};

// The call-back is a plain function whose arguments carry no fixture pointer, so it reaches the
// running fixture's log through this global. SetUp points it at mCalls and TearDown clears it, so
// a notify may run only between the two.
std::vector<NOTIFY_CALL>                                                *gCalls;
// Optional code to run inside a call-back, looked up by probe name; it has the same lifetime rule
// as gCalls.
std::map<std::string, std::function<void (CONST EFI_PEI_SERVICES **)>>  *gActions;

// Logs the call, then runs the action registered under the probe's name, if there is one. The
// descriptor must be embedded in a PROBE: a bare EFI_PEI_NOTIFY_DESCRIPTOR that reached this
// function would make the cast read past its end.
EFI_STATUS EFIAPI
RecordNotify (
  IN CONST EFI_PEI_SERVICES     **PeiServices,
  IN EFI_PEI_NOTIFY_DESCRIPTOR  *NotifyDescriptor,
  IN VOID                       *Ppi
  )
{
  const PROBE  *Probe = reinterpret_cast<const PROBE *>(NotifyDescriptor);
  std::string  Name   = Probe->Name;

  // Logged before the action runs, so calls nested inside the action land between "name" and "name
  // end". That bracketing is what the tests on nesting and ordering compare.
  gCalls->push_back ({ Name, PeiServices, Ppi });
  auto  Action = gActions->find (Name);

  if (Action != gActions->end ()) {
    Action->second (PeiServices);
    // Written only when an action ran, so a probe without one leaves a single entry.
    gCalls->push_back ({ Name + " end", PeiServices, Ppi });
  }

  return EFI_SUCCESS;
}

// Builds a one-entry notify list around RecordNotify. The call-back finds the name through the
// descriptor's address, so the caller must keep the returned PROBE in a variable that stays in
// place as long as a PPI may still be announced.
PROBE
Probe (
  const char      *Name,
  const EFI_GUID  &Guid,
  UINTN           Flags = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST
  )
{
  return PROBE { { Flags, &Guid, RecordNotify }, Name };
}

// Flags for a PPI list's last entry, or for a descriptor that is a list by itself; without the
// terminate flag the model would read on into whatever follows.
constexpr UINTN  kPpiLast = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;

// Owns the memory the model works in, the model itself and the notify log. SetUp leaves mPei
// initialized over the full arrays; a test that needs another budget or an empty database calls
// Init again on the same object.
class PeiFoundationTest : public ::testing::Test {
protected:
  VOID
  SetUp () override
  {
    gCalls   = &mCalls;
    gActions = &mActions;
    // A fatal failure here keeps the test body from running, so the bodies can rely on an
    // initialized model.
    ASSERT_EQ (Init (sizeof (mHob), sizeof (mPool)), EFI_SUCCESS);
  }

  VOID
  TearDown () override
  {
    // The log and the actions die with the fixture, so the globals must not keep their addresses.
    gCalls   = nullptr;
    gActions = nullptr;
  }

  // Both sizes are budgets inside the fixed arrays, so they must not exceed sizeof (mHob) and
  // sizeof (mPool). A pool size of 0 is accepted. Calling it again starts the model afresh: HOB
  // list, PPI, notify and volume counts, and pool use begin anew.
  EFI_STATUS
  Init (
    UINTN  HobSize,
    UINTN  PoolSize
    )
  {
    PEI_FOUNDATION_CONFIG  Config;

    Config.HobMemory      = mHob;
    Config.HobMemorySize  = HobSize;
    Config.PoolMemory     = mPool;
    Config.PoolMemorySize = PoolSize;
    // A non-zero value, so that reading it back through GetBootMode and the PHIT shows it really
    // was carried over.
    Config.BootMode       = 0x11;
    return mPei.Initialize (Config);
  }

  // The double pointer that PEI services take as their first argument; FromServices leads from it
  // back to mPei.
  CONST EFI_PEI_SERVICES **Ps () { return mPei.Services (); }
  CONST EFI_PEI_SERVICES *Table () { return *mPei.Services (); }

  // The PHIT is the first HOB, so the list address is also its address. It is fetched on each call
  // and therefore follows the move to permanent memory, while a pointer saved earlier would not.
  EFI_HOB_HANDOFF_INFO_TABLE *
  Phit ()
  {
    return reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(mPei.HobList ());
  }

  // Reduces the log to its names, so a whole call sequence can be compared with one list.
  std::vector<std::string>
  Events () const
  {
    std::vector<std::string>  Out;

    for (const auto &Call : mCalls) {
      Out.push_back (Call.Event);
    }

    return Out;
  }

  /** Every HOB of the list: (type, length), through the end-of-list HOB. **/
  std::vector<std::pair<UINT16, UINT16>>
  WalkHobs ()
  {
    std::vector<std::pair<UINT16, UINT16>>  Out;
    EFI_PEI_HOB_POINTERS                    Hob;

    Hob.Raw = static_cast<UINT8 *>(mPei.HobList ());
    // The bound keeps a damaged list from hanging the test; a HOB length of 0 would otherwise
    // leave Raw on the same HOB.
    for (UINTN Guard = 0; Guard < 1000; Guard++) {
      // Stored before the end check, which is why each expected list closes with { 0xFFFF, 8 }.
      Out.push_back ({ Hob.Header->HobType, Hob.Header->HobLength });
      if (END_OF_HOB_LIST (Hob) || (Hob.Header->HobLength == 0)) {
        break;
      }

      Hob.Raw += Hob.Header->HobLength;
    }

    return Out;
  }

  // Initialize refuses HOB memory that is not 8-byte aligned. Of the 1024 bytes, the PHIT (56) and
  // the end-of-list HOB (8) take 64 at once, which leaves 960 for HOBs.
  alignas (8) UINT8  mHob[1024] = {};
  alignas (8) UINT8  mPool[256] = {};
  // The services pointer leads back to this very object, so it has to stay at one address while a
  // test uses Ps ().
  PEI_FOUNDATION     mPei;
  std::vector<NOTIFY_CALL>                                                mCalls;
  std::map<std::string, std::function<void (CONST EFI_PEI_SERVICES **)>>  mActions;
};

// ---------------------------------------------------------------- services table

TEST_F (PeiFoundationTest, ServicesTableIsCompleteAndLeadsBackToTheModel) {
  const EFI_PEI_SERVICES  *T = Table ();

  EXPECT_EQ (T->Hdr.Signature, PEI_SERVICES_SIGNATURE);
  EXPECT_EQ (T->Hdr.Revision, PEI_SERVICES_REVISION);
  EXPECT_EQ (T->Hdr.HeaderSize, sizeof (EFI_PEI_SERVICES));

  // The members have different function types; casting each to a plain pointer lets one loop check
  // them all for NULL.
  const VOID  *Functions[] = {
    (const VOID *)T->InstallPpi,        (const VOID *)T->ReInstallPpi,     (const VOID *)T->LocatePpi,
    (const VOID *)T->NotifyPpi,         (const VOID *)T->GetBootMode,      (const VOID *)T->SetBootMode,
    (const VOID *)T->GetHobList,        (const VOID *)T->CreateHob,        (const VOID *)T->FfsFindNextVolume,
    (const VOID *)T->FfsFindNextFile,   (const VOID *)T->FfsFindSectionData, (const VOID *)T->InstallPeiMemory,
    (const VOID *)T->AllocatePages,     (const VOID *)T->AllocatePool,     (const VOID *)T->CopyMem,
    (const VOID *)T->SetMem,            (const VOID *)T->ReportStatusCode, (const VOID *)T->ResetSystem,
  };

  for (const VOID *Function : Functions) {
    EXPECT_NE (Function, nullptr);
  }

  // Init does not set PciCfgPresent, so this also fixes the default of the configuration: the PCI
  // configuration PPI pointer is filled in.
  ASSERT_NE (T->PciCfg, nullptr);
  EXPECT_EQ (PEI_FOUNDATION::FromServices (Ps ()), &mPei);
  EXPECT_EQ (PEI_FOUNDATION::FromServices (nullptr), nullptr);

  // The service itself is not modelled. The move to permanent memory is driven from outside
  // through PEI_FOUNDATION::InstallPermanentMemory.
  EXPECT_EQ (T->InstallPeiMemory (Ps (), 0x100000, 0x100000), EFI_UNSUPPORTED);

  // Boot mode reaches the PHIT both ways.
  EFI_BOOT_MODE  Mode = 0;

  EXPECT_EQ (T->GetBootMode (Ps (), &Mode), EFI_SUCCESS);
  EXPECT_EQ (Mode, 0x11u);
  // The boot mode is checked in the PHIT directly, since a HOB consumer reads it there and not
  // through the service.
  EXPECT_EQ (T->SetBootMode (Ps (), 0x20), EFI_SUCCESS);
  EXPECT_EQ (Phit ()->BootMode, 0x20u);
  EXPECT_EQ (T->GetBootMode (Ps (), nullptr), EFI_INVALID_PARAMETER);
}

// Initialize runs again on a model that SetUp has already initialized, and each run decides anew
// whether PciCfg is set. The configuration names no pool, which is accepted as well.
TEST_F (PeiFoundationTest, PciCfgPointerFollowsTheConfiguration) {
  PEI_FOUNDATION_CONFIG  Config;

  Config.HobMemory     = mHob;
  Config.HobMemorySize = sizeof (mHob);
  Config.PciCfgPresent = FALSE;
  ASSERT_EQ (mPei.Initialize (Config), EFI_SUCCESS);
  EXPECT_EQ (Table ()->PciCfg, nullptr);

  Config.PciCfgPresent = TRUE;
  ASSERT_EQ (mPei.Initialize (Config), EFI_SUCCESS);
  EXPECT_NE (Table ()->PciCfg, nullptr);
}

TEST_F (PeiFoundationTest, InitializeRefusesUnusableMemory) {
  struct CASE {
    const char    *What;
    UINT8         *Hob;
    UINTN         HobSize;
    UINT8         *Pool;
    UINTN         PoolSize;
  };
  // Each row spoils one thing and keeps the rest usable, so the refusal can be put down to it.
  // mHob + 4 breaks the 8-byte alignment, and 63 is one byte less than the PHIT (56) plus the
  // end-of-list HOB (8).
  const CASE  Cases[] = {
    { "no HOB memory",              nullptr,  1024, mPool,     16 },
    { "HOB memory misaligned",      mHob + 4, 512,  mPool,     16 },
    { "no room for PHIT + end",     mHob,     63,   mPool,     16 },
    { "pool misaligned",            mHob,     512,  mPool + 1, 16 },
    { "pool NULL with a size",      mHob,     512,  nullptr,   16 },
  };

  for (const CASE &Case : Cases) {
    // A new object for each row: mPei was initialized in SetUp, so it could not show that
    // FromServices returns NULL for a model that never came up.
    PEI_FOUNDATION         Fresh;
    PEI_FOUNDATION_CONFIG  Config;

    Config.HobMemory      = Case.Hob;
    Config.HobMemorySize  = Case.HobSize;
    Config.PoolMemory     = Case.Pool;
    Config.PoolMemorySize = Case.PoolSize;
    EXPECT_EQ (Fresh.Initialize (Config), EFI_INVALID_PARAMETER) << Case.What;
    // A model that never initialized is not reachable through its pointer.
    EXPECT_EQ (PEI_FOUNDATION::FromServices (Fresh.Services ()), nullptr) << Case.What;
  }
}

TEST_F (PeiFoundationTest, CopyMemHandlesOverlapAndSetMemFills) {
  UINT8  Buffer[12] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

  // The destination lies 2 above the source. A simple ascending copy would reread bytes it had
  // just written and repeat 0, 1, 0, 1; the expected 0 to 7 from offset 2 on needs memmove
  // behaviour.
  Table ()->CopyMem (Buffer + 2, Buffer, 8);          // forward overlap
  EXPECT_EQ (std::vector<UINT8> (Buffer, Buffer + 12), (std::vector<UINT8> { 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 10, 11 }));
  // Now the destination lies below the source: bytes 4 to 11, which hold 2 to 7, 10 and 11, move
  // to the front, and the last four bytes keep their values.
  Table ()->CopyMem (Buffer, Buffer + 4, 8);          // backward overlap
  EXPECT_EQ (std::vector<UINT8> (Buffer, Buffer + 12), (std::vector<UINT8> { 2, 3, 4, 5, 6, 7, 10, 11, 6, 7, 10, 11 }));
  // The length comes before the value, the reverse of memset: bytes 1 to 3 become 0x5A and byte 4
  // stays 6.
  Table ()->SetMem (Buffer + 1, 3, 0x5A);
  EXPECT_EQ (std::vector<UINT8> (Buffer, Buffer + 5), (std::vector<UINT8> { 2, 0x5A, 0x5A, 0x5A, 6 }));
}

// ---------------------------------------------------------------- PPIs

TEST_F (PeiFoundationTest, LocateFindsInstancesInInstallationOrder) {
  // Only the addresses of these integers matter as interfaces; their values are not read.
  int  First = 1, Second = 2, Other = 3;
  EFI_PEI_PPI_DESCRIPTOR  List[] = {
    { EFI_PEI_PPI_DESCRIPTOR_PPI, &kGuidA, &First },
    { EFI_PEI_PPI_DESCRIPTOR_PPI, &kGuidB, &Other },
    { kPpiLast,                   &kGuidA, &Second },
  };

  ASSERT_EQ (Table ()->InstallPpi (Ps (), List), EFI_SUCCESS);
  ASSERT_EQ (mPei.InstalledPpiCount (), 3u);
  // The database keeps the caller's descriptor address, not a copy, so a list must outlive its
  // installation. An index past the last entry gives NULL.
  EXPECT_EQ (mPei.InstalledPpi (0), &List[0]);
  EXPECT_EQ (mPei.InstalledPpi (2), &List[2]);
  EXPECT_EQ (mPei.InstalledPpi (3), nullptr);

  VOID                    *Ppi = nullptr;
  EFI_PEI_PPI_DESCRIPTOR  *Descriptor = nullptr;

  EXPECT_EQ (Table ()->LocatePpi (Ps (), &kGuidA, 0, &Descriptor, &Ppi), EFI_SUCCESS);
  EXPECT_EQ (Ppi, &First);
  EXPECT_EQ (Descriptor, &List[0]);
  // The instance number counts matching GUIDs, not database slots: instance 1 of kGuidA is the
  // third entry, past the kGuidB one. The descriptor output may be NULL, the interface output may
  // not.
  EXPECT_EQ (Table ()->LocatePpi (Ps (), &kGuidA, 1, nullptr, &Ppi), EFI_SUCCESS);
  EXPECT_EQ (Ppi, &Second);
  EXPECT_EQ (Table ()->LocatePpi (Ps (), &kGuidA, 2, nullptr, &Ppi), EFI_NOT_FOUND);
  EXPECT_EQ (Table ()->LocatePpi (Ps (), &kGuidC, 0, nullptr, &Ppi), EFI_NOT_FOUND);
  EXPECT_EQ (Table ()->LocatePpi (Ps (), nullptr, 0, nullptr, &Ppi), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Table ()->LocatePpi (Ps (), &kGuidA, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);

  // ReInstallPpi swaps the descriptor in place and keeps the order.
  int                     Replacement = 4;
  EFI_PEI_PPI_DESCRIPTOR  New = { kPpiLast, &kGuidA, &Replacement };

  // Instance 0 now yields Replacement and not Second, which shows the new descriptor took the old
  // slot and was not appended.
  EXPECT_EQ (Table ()->ReInstallPpi (Ps (), &List[0], &New), EFI_SUCCESS);
  EXPECT_EQ (Table ()->LocatePpi (Ps (), &kGuidA, 0, nullptr, &Ppi), EFI_SUCCESS);
  EXPECT_EQ (Ppi, &Replacement);
  // The old descriptor is found by its address, and that address left the database with the first
  // call.
  EXPECT_EQ (Table ()->ReInstallPpi (Ps (), &List[0], &New), EFI_NOT_FOUND);
}

TEST_F (PeiFoundationTest, RefusedPpiListInstallsNothing) {
  int  Interface = 0;
  // The first entry is valid and the second is not, in both lists. A model that installed while it
  // checked would leave kGuidA behind, which the count of 0 below rules out.
  EFI_PEI_PPI_DESCRIPTOR  NoPpiFlag[] = {
    { EFI_PEI_PPI_DESCRIPTOR_PPI,                   &kGuidA, &Interface },
    { EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,        &kGuidB, &Interface },
  };
  EFI_PEI_PPI_DESCRIPTOR  NoGuid[] = {
    { EFI_PEI_PPI_DESCRIPTOR_PPI,                   &kGuidA, &Interface },
    { kPpiLast,                                     nullptr, &Interface },
  };

  EXPECT_EQ (Table ()->InstallPpi (Ps (), NoPpiFlag), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Table ()->InstallPpi (Ps (), NoGuid), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Table ()->InstallPpi (Ps (), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (mPei.InstalledPpiCount (), 0u);

  // Fill all but one slot, then a list of two does not fit as a whole.
  std::vector<EFI_PEI_PPI_DESCRIPTOR>  Singles (PEI_FOUNDATION::MAX_PPIS - 1,
                                                EFI_PEI_PPI_DESCRIPTOR { kPpiLast, &kGuidC, &Interface });

  // Each element is a terminated list of one. The vector is not resized after this, because the
  // model holds the addresses of its elements.
  for (auto &Single : Singles) {
    ASSERT_EQ (Table ()->InstallPpi (Ps (), &Single), EFI_SUCCESS);
  }

  EFI_PEI_PPI_DESCRIPTOR  Two[] = {
    { EFI_PEI_PPI_DESCRIPTOR_PPI, &kGuidA, &Interface },
    { kPpiLast,                   &kGuidB, &Interface },
  };

  EXPECT_EQ (Table ()->InstallPpi (Ps (), Two), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (mPei.InstalledPpiCount (), PEI_FOUNDATION::MAX_PPIS - 1);
  VOID  *Ppi = nullptr;

  // kGuidA would have fitted the one free slot, yet it must not be there: a list goes in
  // completely or not at all.
  EXPECT_EQ (Table ()->LocatePpi (Ps (), &kGuidA, 0, nullptr, &Ppi), EFI_NOT_FOUND);
  // The second entry carries the terminate flag, so its address is a valid list of one and takes
  // the last slot.
  EXPECT_EQ (Table ()->InstallPpi (Ps (), &Two[1]), EFI_SUCCESS);
  EXPECT_EQ (mPei.InstalledPpiCount (), PEI_FOUNDATION::MAX_PPIS);
}

TEST_F (PeiFoundationTest, UnterminatedPpiListEndsAtTheDatabaseSize) {
  int  Interface = 0;
  // No entry has the terminate flag, so the database size is all that can stop the scan. The
  // vector holds one entry more than the database, which keeps a look at the first entry over the
  // limit inside allocated memory.
  std::vector<EFI_PEI_PPI_DESCRIPTOR>  Endless (PEI_FOUNDATION::MAX_PPIS + 1,
                                                EFI_PEI_PPI_DESCRIPTOR { EFI_PEI_PPI_DESCRIPTOR_PPI, &kGuidA, &Interface });

  EXPECT_EQ (mPei.InstallPpi (Endless.data ()), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (mPei.InstalledPpiCount (), 0u);
}

// ---------------------------------------------------------------- notifies

TEST_F (PeiFoundationTest, CallbackRunsAtOnceWhenPresentAndLaterWhenInstalled) {
  int                     InterfaceA1 = 1, InterfaceA2 = 2, InterfaceB = 3;
  EFI_PEI_PPI_DESCRIPTOR  A1 = { kPpiLast, &kGuidA, &InterfaceA1 };
  EFI_PEI_PPI_DESCRIPTOR  A2 = { kPpiLast, &kGuidA, &InterfaceA2 };
  EFI_PEI_PPI_DESCRIPTOR  B  = { kPpiLast, &kGuidB, &InterfaceB };

  ASSERT_EQ (Table ()->InstallPpi (Ps (), &A1), EFI_SUCCESS);
  ASSERT_EQ (Table ()->InstallPpi (Ps (), &A2), EFI_SUCCESS);

  // Present: one call per installed instance, from NotifyPpi itself.
  PROBE  OnA = Probe ("onA", kGuidA);

  // NotifyPpi itself makes the calls here, in installation order, before it returns.
  ASSERT_EQ (Table ()->NotifyPpi (Ps (), &OnA.Descriptor), EFI_SUCCESS);
  ASSERT_EQ (mCalls.size (), 2u);
  EXPECT_EQ (mCalls[0].Ppi, &InterfaceA1);
  EXPECT_EQ (mCalls[1].Ppi, &InterfaceA2);
  EXPECT_EQ (mCalls[0].Services, Ps ());

  // Not present yet: nothing until the PPI appears, then once with its interface.
  PROBE  OnB         = Probe ("onB", kGuidB);
  PROBE  OnBDispatch = Probe ("onB dispatch", kGuidB,
                              EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST);

  // Registered ahead of onB, so if the model did run DISPATCH notifies, this one would show up as
  // mCalls[2].
  ASSERT_EQ (Table ()->NotifyPpi (Ps (), &OnBDispatch.Descriptor), EFI_SUCCESS);
  ASSERT_EQ (Table ()->NotifyPpi (Ps (), &OnB.Descriptor), EFI_SUCCESS);
  EXPECT_EQ (mCalls.size (), 2u);

  ASSERT_EQ (Table ()->InstallPpi (Ps (), &B), EFI_SUCCESS);
  ASSERT_EQ (mCalls.size (), 3u);
  EXPECT_EQ (mCalls[2].Event, "onB");             // the DISPATCH notify is never run
  EXPECT_EQ (mCalls[2].Ppi, &InterfaceB);
  // OnA, onB and the DISPATCH notify all occupy a slot, although the last one does not run.
  EXPECT_EQ (mPei.NotifyCount (), 3u);
}

TEST_F (PeiFoundationTest, NotifyListIsCheckedAsAWhole) {
  // A good entry followed by one without a notify type, so a count of 0 shows that the list is
  // checked before anything is registered.
  EFI_PEI_NOTIFY_DESCRIPTOR  NoType[] = {
    { EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK,      &kGuidA, RecordNotify },
    { EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,       &kGuidB, RecordNotify },
  };
  EFI_PEI_NOTIFY_DESCRIPTOR  NoCallback[] = {
    { EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &kGuidA, nullptr },
  };

  EXPECT_EQ (Table ()->NotifyPpi (Ps (), NoType), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Table ()->NotifyPpi (Ps (), NoCallback), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Table ()->NotifyPpi (Ps (), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (mPei.NotifyCount (), 0u);

  std::vector<PROBE>  Probes;

  // All probes are created before the first address is handed out. Registering inside this loop
  // would leave dangling descriptors whenever push_back moved the vector.
  for (UINTN Index = 0; Index < PEI_FOUNDATION::MAX_NOTIFIES; Index++) {
    Probes.push_back (Probe ("many", kGuidC));
  }

  for (auto &One : Probes) {
    ASSERT_EQ (Table ()->NotifyPpi (Ps (), &One.Descriptor), EFI_SUCCESS);
  }

  PROBE  Extra = Probe ("extra", kGuidC);

  EXPECT_EQ (Table ()->NotifyPpi (Ps (), &Extra.Descriptor), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (mPei.NotifyCount (), PEI_FOUNDATION::MAX_NOTIFIES);
}

TEST_F (PeiFoundationTest, InstallFromCallbackIsAnnouncedBeforeTheOuterDispatchGoesOn) {
  int                     InterfaceA = 1, InterfaceB = 2;
  EFI_PEI_PPI_DESCRIPTOR  A = { kPpiLast, &kGuidA, &InterfaceA };
  EFI_PEI_PPI_DESCRIPTOR  B = { kPpiLast, &kGuidB, &InterfaceB };
  PROBE                   First  = Probe ("A1", kGuidA);
  PROBE                   OnB    = Probe ("B", kGuidB);
  PROBE                   Second = Probe ("A2", kGuidA);
  PROBE                   Late   = Probe ("A late", kGuidA);

  // The action captures B and Late by reference. Both must live until the outer InstallPpi
  // returns, because the notify runs inside that call.
  mActions["A1"] = [&] (CONST EFI_PEI_SERVICES **S) {
                     EXPECT_EQ ((*S)->InstallPpi (S, &B), EFI_SUCCESS);
                     // Registered while A is being announced: runs here, and only here.
                     EXPECT_EQ ((*S)->NotifyPpi (S, &Late.Descriptor), EFI_SUCCESS);
                   };

  ASSERT_EQ (Table ()->NotifyPpi (Ps (), &First.Descriptor), EFI_SUCCESS);
  ASSERT_EQ (Table ()->NotifyPpi (Ps (), &OnB.Descriptor), EFI_SUCCESS);
  ASSERT_EQ (Table ()->NotifyPpi (Ps (), &Second.Descriptor), EFI_SUCCESS);
  ASSERT_EQ (Table ()->InstallPpi (Ps (), &A), EFI_SUCCESS);

  // Installing A calls First, whose action installs B, and that runs "B" while A's dispatch is
  // still open. Registering Late then finds A present and calls it at once. After "A1 end" the
  // outer dispatch goes on to Second and does not call Late again.
  EXPECT_EQ (Events (), (std::vector<std::string> { "A1", "B", "A late", "A1 end", "A2" }));
  EXPECT_EQ (mCalls[1].Ppi, &InterfaceB);
  EXPECT_EQ (mCalls[4].Ppi, &InterfaceA);
}

TEST_F (PeiFoundationTest, WholeListIsInstalledBeforeItsNotifiesRun) {
  int                     InterfaceA = 1, InterfaceB = 2;
  EFI_PEI_PPI_DESCRIPTOR  List[] = {
    { EFI_PEI_PPI_DESCRIPTOR_PPI, &kGuidA, &InterfaceA },
    { kPpiLast,                   &kGuidB, &InterfaceB },
  };
  // Registered before OnA on purpose: if registration order ruled, "B" would come first in the
  // log.
  PROBE                   OnB = Probe ("B", kGuidB);
  PROBE                   OnA = Probe ("A", kGuidA);
  VOID                    *SeenB = nullptr;

  // Runs while A is being announced and B is not yet; finding B here is possible only if both
  // entries were in the database before the first notify.
  mActions["A"] = [&] (CONST EFI_PEI_SERVICES **S) {
                    EXPECT_EQ ((*S)->LocatePpi (S, &kGuidB, 0, nullptr, &SeenB), EFI_SUCCESS);
                  };
  ASSERT_EQ (Table ()->NotifyPpi (Ps (), &OnB.Descriptor), EFI_SUCCESS);
  ASSERT_EQ (Table ()->NotifyPpi (Ps (), &OnA.Descriptor), EFI_SUCCESS);
  ASSERT_EQ (Table ()->InstallPpi (Ps (), List), EFI_SUCCESS);

  // List order decides, not registration order.
  EXPECT_EQ (Events (), (std::vector<std::string> { "A", "A end", "B" }));
  EXPECT_EQ (SeenB, &InterfaceB);
}

// ---------------------------------------------------------------- HOBs

TEST_F (PeiFoundationTest, PhitDescribesTheListAndFollowsEachNewHob) {
  // Stays valid through the test because creating a HOB updates the PHIT in place and does not
  // move the list.
  EFI_HOB_HANDOFF_INFO_TABLE  *P    = Phit ();
  // The PHIT fields are 64-bit physical addresses; the model stores the process's own addresses in
  // them.
  const EFI_PHYSICAL_ADDRESS  Start = (EFI_PHYSICAL_ADDRESS)(UINTN)mHob;

  EXPECT_EQ (mPei.HobList (), mHob);
  EXPECT_EQ (P->Header.HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ (P->Header.HobLength, sizeof (EFI_HOB_HANDOFF_INFO_TABLE));
  EXPECT_EQ (P->Version, (UINT32)EFI_HOB_HANDOFF_TABLE_VERSION);
  EXPECT_EQ (P->BootMode, 0x11u);
  EXPECT_EQ (P->EfiMemoryBottom, Start);
  EXPECT_EQ (P->EfiMemoryTop, Start + sizeof (mHob));
  EXPECT_EQ (P->EfiFreeMemoryTop, Start + sizeof (mHob));
  // The end-of-list HOB starts right after the 56-byte PHIT, and free memory starts 8 bytes later,
  // behind it.
  EXPECT_EQ (P->EfiEndOfHobList, Start + 56);
  EXPECT_EQ (P->EfiFreeMemoryBottom, Start + 64);
  EXPECT_EQ (mPei.HobUsed (), 64u);
  EXPECT_EQ (WalkHobs (), (std::vector<std::pair<UINT16, UINT16>> { { 1, 56 }, { 0xFFFF, 8 } }));

  VOID  *List = nullptr;

  EXPECT_EQ (Table ()->GetHobList (Ps (), &List), EFI_SUCCESS);
  EXPECT_EQ (List, mHob);

  // Lengths are rounded up to 8; the PHIT and the end-of-list move along.
  struct CASE {
    UINT16    Length;
    UINT16    Stored;
  };
  const CASE  Cases[] = {
    { 8,  8  },
    { 9,  16 },
    { 24, 24 },
    { 29, 32 },
  };
  // Offset of the end-of-list HOB, which is where the next HOB goes. With the stored lengths it
  // runs 56, 64, 80, 104, 136.
  UINTN  End = 56;

  for (const CASE &Case : Cases) {
    VOID  *Hob = nullptr;

    ASSERT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_MEMORY_POOL, Case.Length, &Hob), EFI_SUCCESS) << Case.Length;
    // The new HOB takes the place of the old end-of-list HOB, which moves up by the stored length.
    EXPECT_EQ (Hob, mHob + End);
    const auto  *Header = static_cast<EFI_HOB_GENERIC_HEADER *>(Hob);

    EXPECT_EQ (Header->HobType, EFI_HOB_TYPE_MEMORY_POOL);
    EXPECT_EQ (Header->HobLength, Case.Stored);
    EXPECT_EQ (Header->Reserved, 0u);
    End += Case.Stored;
    EXPECT_EQ (P->EfiEndOfHobList, Start + End);
    // The 8 bytes are the end-of-list HOB, which counts as used memory.
    EXPECT_EQ (P->EfiFreeMemoryBottom, Start + End + 8);
  }

  EXPECT_EQ (WalkHobs (), (std::vector<std::pair<UINT16, UINT16>> {
    { 1, 56 }, { 7, 8 }, { 7, 16 }, { 7, 24 }, { 7, 32 }, { 0xFFFF, 8 } }));
}

TEST_F (PeiFoundationTest, CreateHobRefusesBadRequestsAndKeepsTheList) {
  struct CASE {
    const char    *What;
    UINT16        Type;
    UINT16        Length;
    EFI_STATUS    Expected;
  };
  // The last two rows are neighbours. 0xFFF9 rounds up to 0x10000, which the 16-bit length cannot
  // hold, so the request itself is bad; 0xFFF8 is a valid length and fails only because 960 bytes
  // are free.
  const CASE  Cases[] = {
    { "shorter than a header", EFI_HOB_TYPE_GUID_EXTENSION,    7,      EFI_INVALID_PARAMETER },
    { "zero length",           EFI_HOB_TYPE_GUID_EXTENSION,    0,      EFI_INVALID_PARAMETER },
    { "end-of-list type",      EFI_HOB_TYPE_END_OF_HOB_LIST,   8,      EFI_INVALID_PARAMETER },
    { "rounds past 16 bits",   EFI_HOB_TYPE_GUID_EXTENSION,    0xFFF9, EFI_INVALID_PARAMETER },
    { "beyond the budget",     EFI_HOB_TYPE_GUID_EXTENSION,    0xFFF8, EFI_OUT_OF_RESOURCES },
  };

  for (const CASE &Case : Cases) {
    // Starts non-NULL so that the check shows CreateHob clears the output on each refusal.
    VOID  *Hob = mHob;   // must be cleared

    EXPECT_EQ (Table ()->CreateHob (Ps (), Case.Type, Case.Length, &Hob), Case.Expected) << Case.What;
    EXPECT_EQ (Hob, nullptr) << Case.What;
  }

  EXPECT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION, 24, nullptr), EFI_INVALID_PARAMETER);
  // Still the PHIT and the end-of-list HOB alone: a refused request uses no budget.
  EXPECT_EQ (mPei.HobUsed (), 64u);
  EXPECT_EQ (WalkHobs (), (std::vector<std::pair<UINT16, UINT16>> { { 1, 56 }, { 0xFFFF, 8 } }));
}

TEST_F (PeiFoundationTest, HobBudgetIsExhaustedExactlyAtItsEnd) {
  // PHIT 56 + end 8 + room for 40 bytes of HOBs.
  ASSERT_EQ (Init (104, 0), EFI_SUCCESS);
  VOID  *Hob = nullptr;

  // Leaves 8 of the 40 bytes. The next request for 9 rounds up to 16 and is refused, while one for
  // 8 still fits, so the refusal has cost nothing.
  ASSERT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION, 32, &Hob), EFI_SUCCESS);
  EXPECT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION, 9, &Hob), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Hob, nullptr);
  ASSERT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION, 8, &Hob), EFI_SUCCESS);
  EXPECT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION, 8, &Hob), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (mPei.HobUsed (), 104u);
  // A full list shows as an empty free range, with bottom equal to top.
  EXPECT_EQ (Phit ()->EfiFreeMemoryBottom, Phit ()->EfiFreeMemoryTop);
  EXPECT_EQ (WalkHobs (), (std::vector<std::pair<UINT16, UINT16>> { { 1, 56 }, { 4, 32 }, { 4, 8 }, { 0xFFFF, 8 } }));
}

TEST_F (PeiFoundationTest, GuidHobBuiltThroughTheServicesTableIsFoundByAListWalk) {
  const UINT8  Data[5] = { 0xDE, 0xAD, 0xBE, 0xEF, 0x01 };
  // The fill starts at 64 to spare the end-of-list HOB at 56. The new HOB occupies 56 to 87 with
  // its data at 80, so the data area lies inside the filled bytes.
  std::memset (mHob + 64, 0xCC, 64);          // leftovers must not show in the new HOB
  VOID         *Hob = nullptr;

  ASSERT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION,
                                  (UINT16)(sizeof (EFI_HOB_GUID_TYPE) + sizeof (Data)), &Hob), EFI_SUCCESS);
  auto  *Guid = static_cast<EFI_HOB_GUID_TYPE *>(Hob);

  // 24 + 5 = 29 is stored as 32, so the macro reports 32 - 24 = 8. A reader sees the rounded size
  // and cannot tell the 5 real bytes from the padding, which is why the padding must be zero.
  EXPECT_EQ (GET_GUID_HOB_DATA_SIZE (Guid), 8u);   // 5 bytes rounded up with the header
  EXPECT_EQ (std::vector<UINT8> ((UINT8 *)GET_GUID_HOB_DATA (Guid), (UINT8 *)GET_GUID_HOB_DATA (Guid) + 8),
             std::vector<UINT8> (8, 0));
  Guid->Name = kGuidB;
  // The cast drops const because the CopyMem service takes a non-const source pointer.
  Table ()->CopyMem (GET_GUID_HOB_DATA (Guid), (VOID *)Data, sizeof (Data));

  VOID  *List = nullptr;

  ASSERT_EQ (Table ()->GetHobList (Ps (), &List), EFI_SUCCESS);
  EFI_PEI_HOB_POINTERS  Walk;
  EFI_HOB_GUID_TYPE     *Found = nullptr;

  // The walk uses just the list address and the standard HOB macros, as a PEIM would, and so also
  // checks that the stored lengths lead to the end-of-list HOB.
  for (Walk.Raw = (UINT8 *)List; !END_OF_HOB_LIST (Walk); Walk.Raw = (UINT8 *)GET_NEXT_HOB (Walk)) {
    if ((GET_HOB_TYPE (Walk) == EFI_HOB_TYPE_GUID_EXTENSION) && SameGuid (Walk.Guid->Name, kGuidB)) {
      Found = Walk.Guid;
    }
  }

  ASSERT_EQ (Found, Guid);
  EXPECT_EQ (std::memcmp (GET_GUID_HOB_DATA (Found), Data, sizeof (Data)), 0);
}

// ---------------------------------------------------------------- permanent memory

TEST_F (PeiFoundationTest, PermanentMemoryMovesTheListPoisonsTheOldAndAnnouncesIt) {
  VOID  *Hob = nullptr;

  // 24 bytes of header and GUID plus 16 bytes of data, which get a pattern that the comparison
  // after the move can recognize.
  ASSERT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION, 40, &Hob), EFI_SUCCESS);
  static_cast<EFI_HOB_GUID_TYPE *>(Hob)->Name = kGuidA;
  std::memset (GET_GUID_HOB_DATA (Hob), 0x3C, 16);
  ASSERT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_MEMORY_POOL, 16, &Hob), EFI_SUCCESS);

  // 64 + 40 + 16 = 120 bytes, end-of-list HOB included.
  const UINTN           Used = mPei.HobUsed ();
  // Copied now, because the move overwrites the old area.
  std::vector<UINT8>    Before (mHob, mHob + Used);
  alignas (8) UINT8     NewArea[512];
  VOID                  *ListInCallback = nullptr;
  PROBE                 OnMemory = Probe ("memory", gEfiPeiMemoryDiscoveredPpiGuid);

  std::memset (NewArea, 0x00, sizeof (NewArea));
  mActions["memory"] = [&] (CONST EFI_PEI_SERVICES **S) {
                         EXPECT_EQ ((*S)->GetHobList (S, &ListInCallback), EFI_SUCCESS);
                       };
  ASSERT_EQ (Table ()->NotifyPpi (Ps (), &OnMemory.Descriptor), EFI_SUCCESS);
  EXPECT_TRUE (mCalls.empty ());

  // Refused: too small, overlapping the current area, misaligned.
  EXPECT_EQ (mPei.InstallPermanentMemory (NewArea, Used - 8), EFI_INVALID_PARAMETER);
  // Offset 512 is well past the 120 used bytes but inside the current 1024-byte budget; the
  // overlap check covers the whole area, not just the used part.
  EXPECT_EQ (mPei.InstallPermanentMemory (mHob + 512, 512), EFI_INVALID_PARAMETER);
  EXPECT_EQ (mPei.InstallPermanentMemory (NewArea + 4, 256), EFI_INVALID_PARAMETER);
  // A refused move must not announce permanent memory.
  EXPECT_TRUE (mCalls.empty ());

  ASSERT_EQ (mPei.InstallPermanentMemory (NewArea, sizeof (NewArea)), EFI_SUCCESS);

  // Same list at the new place, apart from the PHIT memory fields.
  const UINTN  PhitMemoryFields = offsetof (EFI_HOB_HANDOFF_INFO_TABLE, EfiMemoryTop);

  EXPECT_EQ (mPei.HobList (), NewArea);
  EXPECT_EQ (mPei.HobUsed (), Used);
  // Compares the part of the PHIT ahead of its memory addresses: header, version and boot mode.
  // The addresses differ by design and are checked one by one below.
  EXPECT_EQ (std::memcmp (NewArea, Before.data (), PhitMemoryFields), 0);
  EXPECT_EQ (std::memcmp (NewArea + 56, Before.data () + 56, Used - 56), 0);

  const EFI_PHYSICAL_ADDRESS  Start = (EFI_PHYSICAL_ADDRESS)(UINTN)NewArea;

  EXPECT_EQ (Phit ()->EfiMemoryBottom, Start);
  EXPECT_EQ (Phit ()->EfiMemoryTop, Start + sizeof (NewArea));
  EXPECT_EQ (Phit ()->EfiFreeMemoryTop, Start + sizeof (NewArea));
  EXPECT_EQ (Phit ()->EfiEndOfHobList, Start + Used - 8);
  EXPECT_EQ (Phit ()->EfiFreeMemoryBottom, Start + Used);

  // All 1024 bytes are overwritten, not just the 120 used ones, so a pointer kept into the old
  // list reads 0xAF instead of plausible stale HOBs.
  EXPECT_EQ (std::vector<UINT8> (mHob, mHob + sizeof (mHob)), std::vector<UINT8> (sizeof (mHob), 0xAF));

  // The notify ran once, after the move, and sees the new list.
  ASSERT_EQ (Events (), (std::vector<std::string> { "memory", "memory end" }));
  // The call-back already got the new address, so the list has to be switched before the PPI is
  // installed.
  EXPECT_EQ (ListInCallback, NewArea);
  VOID  *Ppi = mHob;

  EXPECT_EQ (Table ()->LocatePpi (Ps (), &gEfiPeiMemoryDiscoveredPpiGuid, 0, nullptr, &Ppi), EFI_SUCCESS);

  // New HOBs go to the new area, with its budget.
  ASSERT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION, 24, &Hob), EFI_SUCCESS);
  // The place the end-of-list HOB held, as before the move.
  EXPECT_EQ (Hob, NewArea + Used - 8);
  EXPECT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION, 0xFFF0, &Hob), EFI_OUT_OF_RESOURCES);

  // Memory can be installed once per initialization. This area would also overlap the current one,
  // but ALREADY_STARTED is reported first.
  EXPECT_EQ (mPei.InstallPermanentMemory (NewArea, sizeof (NewArea)), EFI_ALREADY_STARTED);
}

// ---------------------------------------------------------------- firmware volumes

const EFI_GUID  kFileX = TestGuid (0x10);
const EFI_GUID  kFileY = TestGuid (0x11);
const EFI_GUID  kFileZ = TestGuid (0x12);
const EFI_GUID  kFileW = TestGuid (0x13);
// The low bytes 0x10 to 0x13 and 0x1F are what WalkNames reports; seeing 0x1F in a result would
// mean that a pad file was returned.
const EFI_GUID  kPad   = TestGuid (0x1F);

struct VOLUME {
  // Aligned because AddFirmwareVolume refuses an image that is not 8-byte aligned.
  alignas (8) UINT8  Bytes[1024];
  UINTN              Length;
};

// Three bytes make a 27-byte file, which forces a gap before the next 8-byte boundary.
const UINT8  kBodyX[] = { 'x', 'x', 'x' };
const UINT8  kBodyY[] = { 'y' };
const UINT8  kBodyZ[16] = { 'z', 'z' };
// A raw section (type 0x19) of 4 data bytes, then a freeform-subtype-GUID section (0x18).
const UINT8  kBodyW[] = { 0x08, 0x00, 0x00, 0x19, 'w', 'w', 'w', 'w', 0x06, 0x00, 0x00, 0x18, 'g', 'g' };
const UINT8  kPadBody[40] = {};

// The order fixes the offsets used below: X at 72, the pad file at 104, Y at 168, Z at 200, W at
// 240, end at 280. The names are set up at run time, so they must be defined above this table.
const FV_FILE_ENTRY  kFiles[] = {
  { kFileX, EFI_FV_FILETYPE_FREEFORM, kBodyX,   sizeof (kBodyX) },
  { kPad,   EFI_FV_FILETYPE_FFS_PAD,  kPadBody, sizeof (kPadBody) },
  { kFileY, EFI_FV_FILETYPE_PEIM,     kBodyY,   sizeof (kBodyY) },
  { kFileZ, EFI_FV_FILETYPE_RAW,      kBodyZ,   sizeof (kBodyZ) },
  { kFileW, EFI_FV_FILETYPE_FREEFORM, kBodyW,   sizeof (kBodyW) },
};

/** File names that the walk of one type returns, in order. **/
std::vector<UINT32>
WalkNames (
  PEI_FOUNDATION     &Pei,
  EFI_PEI_FV_HANDLE  Volume,
  EFI_FV_FILETYPE    Type
  )
{
  std::vector<UINT32>       Names;
  // NULL starts a walk. Each call replaces the handle with the file it found, and the next call
  // goes on from there.
  EFI_PEI_FILE_HANDLE       File = nullptr;
  CONST EFI_PEI_SERVICES    **Ps = Pei.Services ();

  // The bound turns a walk that does not advance into a failed comparison instead of a hang.
  for (UINTN Guard = 0; Guard < 100; Guard++) {
    EFI_STATUS  Status = (*Ps)->FfsFindNextFile (Ps, Type, Volume, &File);

    if (Status != EFI_SUCCESS) {
      EXPECT_EQ (Status, EFI_NOT_FOUND);
      // At the end the handle is cleared, so passing it in again would start a new walk.
      EXPECT_EQ (File, nullptr);
      break;
    }

    Names.push_back (static_cast<EFI_FFS_FILE_HEADER *>(File)->Name.Data1 & 0xFF);
  }

  return Names;
}

/** Rewrite the header checksum of the FFS file at Offset after a change. **/
VOID
ResealFile (
  UINT8  *File
  )
{
  // The checksum byte must be zero while summing. It then gets the complement: a sum of 0x34
  // stores 0xCC, and FfsHeaderSum yields 0 afterwards.
  File[FFS_OFFSET_HEADER_CHECKSUM] = 0;
  File[FFS_OFFSET_HEADER_CHECKSUM] = (UINT8)(0x100u - FfsHeaderSum (File));
}

/** Offsets of the built files: header 72, each file 8-byte aligned. **/
std::vector<UINTN>
FileOffsets ()
{
  std::vector<UINTN>  Offsets;
  UINTN               Offset = FV_HEADER_LENGTH;

  for (const auto &FileEntry : kFiles) {
    Offsets.push_back (Offset);
    // 24 is the FFS header. X ends at 72 + 27 = 99, so the pad file starts at 104; the following
    // starts are 168, 200 and 240.
    Offset = ALIGN_VALUE (Offset + 24 + FileEntry.BodySize, 8);
  }

  return Offsets;
}

TEST (FvBuilderTest, BuiltVolumeHasTheDocumentedLayout) {
  VOLUME  V;

  // Filled with 0 so that 0xFF in the gaps can only come from the builder.
  std::memset (V.Bytes, 0x00, sizeof (V.Bytes));
  V.Length = BuildFirmwareVolume (V.Bytes, sizeof (V.Bytes), kFiles, ARRAY_SIZE (kFiles));
  ASSERT_NE (V.Length, 0u);

  const auto  *Header = reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER *>(V.Bytes);

  EXPECT_EQ (Header->Signature, (UINT32)EFI_FVH_SIGNATURE);
  EXPECT_EQ (Header->FvLength, V.Length);
  EXPECT_EQ (Header->HeaderLength, 72u);
  EXPECT_NE (Header->Attributes & EFI_FVB2_ERASE_POLARITY, 0u);
  EXPECT_EQ (Header->Revision, EFI_FVH_REVISION);
  EXPECT_EQ (Header->BlockMap[0].NumBlocks * Header->BlockMap[0].Length, V.Length);
  EXPECT_EQ (FvHeaderSum (V.Bytes, Header->HeaderLength), 0u);
  EXPECT_TRUE (SameGuid (Header->FileSystemGuid, gEfiFirmwareFileSystem2Guid));

  const std::vector<UINTN>  Offsets = FileOffsets ();

  // 240 + 24 + 14 = 278, rounded up to 280.
  EXPECT_EQ (V.Length, ALIGN_VALUE (Offsets.back () + 24 + sizeof (kBodyW), 8));
  for (UINTN Index = 0; Index < ARRAY_SIZE (kFiles); Index++) {
    const UINT8  *File = V.Bytes + Offsets[Index];
    const auto   *Ffs  = reinterpret_cast<const EFI_FFS_FILE_HEADER *>(File);

    EXPECT_TRUE (SameGuid (Ffs->Name, kFiles[Index].Name));
    EXPECT_EQ (Ffs->Type, kFiles[Index].Type);
    EXPECT_EQ (FfsFileSize (File), 24 + kFiles[Index].BodySize);
    EXPECT_EQ (FfsHeaderSum (File), 0u);
    EXPECT_EQ (File[FFS_OFFSET_FILE_CHECKSUM], 0xAA);
    // With erase polarity 1 the state bits are stored inverted: header construction, header valid
    // and data valid (0x07) read as 0xF8.
    EXPECT_EQ (Ffs->State, 0xF8);
    EXPECT_EQ (std::memcmp (File + 24, kFiles[Index].Body, kFiles[Index].BodySize), 0);
  }

  // The gap between X (27 bytes) and the pad file is erased flash.
  EXPECT_EQ (V.Bytes[Offsets[0] + 27], 0xFF);

  // Does not fit: 0. A sized volume leaves free space behind the files.
  EXPECT_EQ (BuildFirmwareVolume (V.Bytes, V.Length - 1, kFiles, ARRAY_SIZE (kFiles)), 0u);
  // 8 bytes less than the files need: refused, not cut short.
  EXPECT_EQ (BuildFirmwareVolumeSized (V.Bytes, sizeof (V.Bytes), kFiles, ARRAY_SIZE (kFiles), V.Length - 8), 0u);
  EXPECT_EQ (BuildFirmwareVolumeSized (V.Bytes, sizeof (V.Bytes), kFiles, 1, 500), 0u);   // not a multiple of 8
  ASSERT_EQ (BuildFirmwareVolumeSized (V.Bytes, sizeof (V.Bytes), kFiles, 1, 512), 512u);
  // The single file X ends at 99, and the next boundary is 104; from there to 512 all 408 bytes
  // are erased flash.
  EXPECT_EQ (std::vector<UINT8> (V.Bytes + 104, V.Bytes + 512), std::vector<UINT8> (408, 0xFF));
}

TEST (FvBuilderTest, RawFileGetsAVolumeWithItsNameTypeAndBody) {
  // A raw FFS file as a flash image stores it: header (size field 24 + 5),
  // five body bytes, then three bytes that lie past the file's size.
  std::vector<UINT8>  File (24 + 5 + 3, 0x00);
  const EFI_GUID      Name = { 0x1AE42876, 0x008F, 0x4161, { 0xB2, 0xB7, 0x1C, 0x0D, 0x15, 0xC5, 0xEF, 0x43 } };

  // Name at offset 0, type at 18, little-endian size from 20. The checksum bytes at 16 and 17 are
  // left at 0; the file that gets built has a valid header checksum of its own.
  std::memcpy (File.data (), &Name, sizeof (Name));
  File[18] = EFI_FV_FILETYPE_FREEFORM;
  File[20] = 24 + 5;
  for (UINTN Index = 0; Index < 8; Index++) {
    // Each byte is different, and A5 to A7 lie past the size field's end, so the compared length
    // shows where the body was cut.
    File[24 + Index] = (UINT8)(0xA0 + Index);
  }

  // A size field that lies within the given bytes decides: 29 - 24 = 5 body bytes. If it is too
  // large or below a header, all given bytes after the header are taken: 32 - 24 = 8.
  struct {
    const char    *Case;
    UINT32        SizeField;    // the header's 24-bit size
    UINTN         Given;        // bytes handed over
    UINTN         BodyExpected; // 0: no volume
  } const Cases[] = {
    { "size field names the end",         24 + 5,  File.size (), 5 },
    { "size field beyond the buffer",     0x1000,  File.size (), 8 },
    { "size field shorter than a header", 3,       File.size (), 8 },
    { "shorter than a header",            24 + 5,  23,           0 },
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Case);
    // Two bytes are enough for the sizes used here; the third size byte stays 0.
    File[20] = (UINT8)Case.SizeField;
    File[21] = (UINT8)(Case.SizeField >> 8);
    VOLUME  V;
    V.Length = BuildFirmwareVolumeForFile (V.Bytes, sizeof (V.Bytes), File.data (), Case.Given);
    if (Case.BodyExpected == 0) {
      EXPECT_EQ (V.Length, 0u);
      continue;
    }
    ASSERT_NE (V.Length, 0u);
    const UINT8  *Built = V.Bytes + FV_HEADER_LENGTH;
    const auto   *Ffs   = reinterpret_cast<const EFI_FFS_FILE_HEADER *>(Built);
    EXPECT_TRUE (SameGuid (Ffs->Name, Name));
    EXPECT_EQ (Ffs->Type, EFI_FV_FILETYPE_FREEFORM);
    EXPECT_EQ (FfsFileSize (Built), 24 + Case.BodyExpected);
    EXPECT_EQ (FfsHeaderSum (Built), 0u);
    EXPECT_EQ (std::memcmp (Built + 24, File.data () + 24, Case.BodyExpected), 0);
  }
  EXPECT_EQ (BuildFirmwareVolumeForFile (nullptr, 0, nullptr, 0), 0u);
}

// Adds a 512-byte volume with all five files, 280 bytes used and the rest free. It is built but
// not registered, so a test can alter it before AddFirmwareVolume.
class FirmwareVolumeTest : public PeiFoundationTest {
protected:
  VOID
  SetUp () override
  {
    PeiFoundationTest::SetUp ();
    mVolume.Length = BuildFirmwareVolumeSized (mVolume.Bytes, sizeof (mVolume.Bytes), kFiles, ARRAY_SIZE (kFiles), 512);
    ASSERT_EQ (mVolume.Length, 512u);
  }

  VOLUME  mVolume;
};

TEST_F (FirmwareVolumeTest, WalkReturnsFilesOfTheTypeInOrderAndSkipsPadFiles) {
  VOLUME  Second;

  // One entry starting at index 2, so this volume holds just file Y.
  Second.Length = BuildFirmwareVolume (Second.Bytes, sizeof (Second.Bytes), &kFiles[2], 1);
  ASSERT_EQ (mPei.AddFirmwareVolume (mVolume.Bytes, mVolume.Length), EFI_SUCCESS);
  ASSERT_EQ (mPei.AddFirmwareVolume (Second.Bytes, Second.Length), EFI_SUCCESS);

  EFI_PEI_FV_HANDLE  Volume[3] = {};

  EXPECT_EQ (Table ()->FfsFindNextVolume (Ps (), 0, &Volume[0]), EFI_SUCCESS);
  EXPECT_EQ (Table ()->FfsFindNextVolume (Ps (), 1, &Volume[1]), EFI_SUCCESS);
  EXPECT_EQ (Table ()->FfsFindNextVolume (Ps (), 2, &Volume[2]), EFI_NOT_FOUND);
  // The handle is the address of the caller's image, so the image must stay in place while the
  // model uses it.
  EXPECT_EQ (Volume[0], mVolume.Bytes);
  EXPECT_EQ (Volume[1], Second.Bytes);

  struct CASE {
    EFI_FV_FILETYPE         Type;
    std::vector<UINT32>     Names;
  };
  // Pad files are left out of a search for all types, and even asking for the pad type returns
  // nothing.
  const CASE  Cases[] = {
    { EFI_FV_FILETYPE_ALL,      { 0x10, 0x11, 0x12, 0x13 } },
    { EFI_FV_FILETYPE_FREEFORM, { 0x10, 0x13 } },
    { EFI_FV_FILETYPE_PEIM,     { 0x11 } },
    { EFI_FV_FILETYPE_RAW,      { 0x12 } },
    { EFI_FV_FILETYPE_FFS_PAD,  {} },
  };

  for (const CASE &Case : Cases) {
    EXPECT_EQ (WalkNames (mPei, Volume[0], Case.Type), Case.Names) << (int)Case.Type;
  }

  EXPECT_EQ (WalkNames (mPei, Volume[1], EFI_FV_FILETYPE_ALL), (std::vector<UINT32> { 0x11 }));

  // The handle is the file header; the body follows it.
  EFI_PEI_FILE_HANDLE  File = nullptr;

  // Leaves File at Z. The FREEFORM search below goes on from there and so returns W, although X is
  // the first file of that type.
  ASSERT_EQ (Table ()->FfsFindNextFile (Ps (), EFI_FV_FILETYPE_RAW, Volume[0], &File), EFI_SUCCESS);
  EXPECT_EQ (std::memcmp ((UINT8 *)File + 24, kBodyZ, sizeof (kBodyZ)), 0);

  // Sections of the last file.
  ASSERT_EQ (Table ()->FfsFindNextFile (Ps (), EFI_FV_FILETYPE_FREEFORM, Volume[0], &File), EFI_SUCCESS);
  VOID  *Section = nullptr;

  // The walk has to step over the 8-byte section 0x19 to reach this one. The result points past
  // the 4-byte section header, at the data.
  EXPECT_EQ (Table ()->FfsFindSectionData (Ps (), 0x18, File, &Section), EFI_SUCCESS);
  EXPECT_EQ (std::memcmp (Section, "gg", 2), 0);
  EXPECT_EQ (Table ()->FfsFindSectionData (Ps (), 0x19, File, &Section), EFI_SUCCESS);
  EXPECT_EQ (std::memcmp (Section, "wwww", 4), 0);
  EXPECT_EQ (Table ()->FfsFindSectionData (Ps (), 0x10, File, &Section), EFI_NOT_FOUND);

  // Handles that are not ours.
  File = nullptr;
  // Valid memory, but not registered as a volume.
  EXPECT_EQ (Table ()->FfsFindNextFile (Ps (), EFI_FV_FILETYPE_ALL, mHob, &File), EFI_INVALID_PARAMETER);
  // Inside the volume, but not at the start of a file.
  File = mVolume.Bytes + 4;
  EXPECT_EQ (Table ()->FfsFindNextFile (Ps (), EFI_FV_FILETYPE_ALL, Volume[0], &File), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Table ()->FfsFindNextFile (Ps (), EFI_FV_FILETYPE_ALL, Volume[0], nullptr), EFI_INVALID_PARAMETER);
}

TEST_F (FirmwareVolumeTest, DeletedFileIsSkippedAndWalkGoesOn) {
  UINT8  *Y = mVolume.Bytes + FileOffsets ()[2];

  // The bits are inverted as in flash, so this stores 0xE8. The header is not resealed, because
  // the state byte is not part of its checksum and the walk can still trust the size to step over
  // Y.
  Y[FFS_OFFSET_STATE] = (UINT8)~(EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID |
                                 EFI_FILE_DELETED);
  ASSERT_EQ (mPei.AddFirmwareVolume (mVolume.Bytes, mVolume.Length), EFI_SUCCESS);
  EXPECT_EQ (WalkNames (mPei, mVolume.Bytes, EFI_FV_FILETYPE_ALL), (std::vector<UINT32> { 0x10, 0x12, 0x13 }));
}

TEST_F (FirmwareVolumeTest, MalformedFileEndsTheWalk) {
  struct CASE {
    const char    *What;
    UINT32        Size;         // new 24-bit size of file Z, or 0xFFFFFFFF to break its checksum
  };
  // Z starts at 200, so 312 bytes remain and the second row asks for 313, the smallest size that
  // does not fit.
  const CASE  Cases[] = {
    { "size beyond the volume",   0x00FFFFFF },
    { "size just past the end",   512 - (UINT32)FileOffsets ()[3] + 1 },
    { "size below a header",      23 },
    { "size zero (large file)",   0 },
    { "bad header checksum",      0xFFFFFFFF },
  };

  for (const CASE &Case : Cases) {
    VOLUME  V;

    ASSERT_EQ (BuildFirmwareVolumeSized (V.Bytes, sizeof (V.Bytes), kFiles, ARRAY_SIZE (kFiles), 512), 512u);
    UINT8  *Z = V.Bytes + FileOffsets ()[3];

    if (Case.Size == 0xFFFFFFFF) {
      Z[FFS_OFFSET_HEADER_CHECKSUM] ^= 0x01;
    } else {
      Z[FFS_OFFSET_SIZE]     = (UINT8)Case.Size;
      Z[FFS_OFFSET_SIZE + 1] = (UINT8)(Case.Size >> 8);
      Z[FFS_OFFSET_SIZE + 2] = (UINT8)(Case.Size >> 16);
      // Without a new checksum each size row would end the walk for the wrong reason, as a bad
      // header checksum.
      ResealFile (Z);
    }

    // Empties the volume table, which otherwise would keep the address of the previous row's local
    // volume.
    ASSERT_EQ (Init (sizeof (mHob), sizeof (mPool)), EFI_SUCCESS);
    ASSERT_EQ (mPei.AddFirmwareVolume (V.Bytes, 512), EFI_SUCCESS);
    // Z ends the walk, so W behind it is not reached although it is intact: without a usable size
    // there is no way to find the next file.
    EXPECT_EQ (WalkNames (mPei, V.Bytes, EFI_FV_FILETYPE_ALL), (std::vector<UINT32> { 0x10, 0x11 })) << Case.What;
  }
}

/**
  The volume sits flush against an inaccessible page: any read past its end
  faults. Its last bytes are 16 bytes of free space (less than a header).
**/
TEST_F (PeiFoundationTest, WalkNeverReadsPastTheVolumeEnd) {
  const UINTN  Page = (UINTN)sysconf (_SC_PAGESIZE);
  UINT8        *Map = (UINT8 *)mmap (nullptr, 2 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

  ASSERT_NE (Map, MAP_FAILED);
  // The second page becomes the trap; the volume is placed to end exactly where it begins.
  ASSERT_EQ (mprotect (Map + Page, Page, PROT_NONE), 0);

  VOLUME  Built;
  UINTN   Needed = BuildFirmwareVolume (Built.Bytes, sizeof (Built.Bytes), kFiles, ARRAY_SIZE (kFiles));
  // 280 + 16 = 296 bytes. The 16 free bytes are too few for a 24-byte header, so reading a header
  // there would touch the trap page.
  UINTN   Length = Needed + 16;

  ASSERT_EQ (BuildFirmwareVolumeSized (Built.Bytes, sizeof (Built.Bytes), kFiles, ARRAY_SIZE (kFiles), Length), Length);
  // The page size and the length are both multiples of 8, so the start keeps the alignment that
  // AddFirmwareVolume demands.
  UINT8  *Volume = Map + Page - Length;

  std::memcpy (Volume, Built.Bytes, Length);
  ASSERT_EQ (mPei.AddFirmwareVolume (Volume, Length), EFI_SUCCESS);
  EXPECT_EQ (WalkNames (mPei, Volume, EFI_FV_FILETYPE_ALL), (std::vector<UINT32> { 0x10, 0x11, 0x12, 0x13 }));

  // The last file claims the whole 24-bit range.
  UINT8  *W = Volume + FileOffsets ()[4];

  W[FFS_OFFSET_SIZE] = W[FFS_OFFSET_SIZE + 1] = W[FFS_OFFSET_SIZE + 2] = 0xFF;
  // The checksum is made valid again so that the size check alone has to stop the walk.
  ResealFile (W);
  // The volume was changed after it was added and the result changes with it: each walk reads the
  // image itself.
  EXPECT_EQ (WalkNames (mPei, Volume, EFI_FV_FILETYPE_ALL), (std::vector<UINT32> { 0x10, 0x11, 0x12 }));

  // The volume header claims more than the image holds: refused.
  EXPECT_EQ (mPei.AddFirmwareVolume (Volume, Length - 8), EFI_VOLUME_CORRUPTED);
  // The model still holds this address, so no walk may follow.
  munmap (Map, 2 * Page);
}

TEST_F (FirmwareVolumeTest, AddFirmwareVolumeChecksTheHeader) {
  struct CASE {
    const char                         *What;
    std::function<void (VOLUME &)>     Break;
    UINTN                              Offset;     // where the image starts
    EFI_STATUS                         Expected;
  };
  // Makes the 16-bit sum over the header zero again after a change, so a row fails for the field
  // it names and not for its checksum.
  auto  Reseal = [] (VOLUME &V) {
                   auto  *H = reinterpret_cast<EFI_FIRMWARE_VOLUME_HEADER *>(V.Bytes);

                   H->Checksum = 0;
                   H->Checksum = (UINT16)(0x10000u - FvHeaderSum (V.Bytes, H->HeaderLength));
                 };
  // Offsets in the volume header: length at 32, signature at 40, header length at 48, checksum at
  // 50. The values are little-endian: 0x0208 = 520 and 0x0210 = 528 exceed the 512-byte image, and
  // 0x0030 = 48 is too short for a header.
  const CASE  Cases[] = {
    { "intact",           [] (VOLUME &) {},                                                         0, EFI_SUCCESS },
    { "bad signature",    [&] (VOLUME &V) { V.Bytes[40] = '-'; Reseal (V); },                       0, EFI_VOLUME_CORRUPTED },
    { "bad checksum",     [] (VOLUME &V) { V.Bytes[50] ^= 1; },                                     0, EFI_VOLUME_CORRUPTED },
    { "length > image",   [&] (VOLUME &V) { V.Bytes[32] = 0x08; V.Bytes[33] = 0x02; Reseal (V); },  0, EFI_VOLUME_CORRUPTED },
    { "header > length",  [&] (VOLUME &V) { V.Bytes[48] = 0x10; V.Bytes[49] = 0x02; Reseal (V); },  0, EFI_VOLUME_CORRUPTED },
    { "header too short", [&] (VOLUME &V) { V.Bytes[48] = 0x30; V.Bytes[49] = 0x00; Reseal (V); },  0, EFI_VOLUME_CORRUPTED },
    { "misaligned",       [] (VOLUME &) {},                                                         4, EFI_INVALID_PARAMETER },
  };

  for (const CASE &Case : Cases) {
    VOLUME  V = mVolume;

    Case.Break (V);
    // Starts each row with no volumes, so the count afterwards is 1 or 0 for this row alone.
    ASSERT_EQ (Init (sizeof (mHob), sizeof (mPool)), EFI_SUCCESS);
    EXPECT_EQ (mPei.AddFirmwareVolume (V.Bytes + Case.Offset, 512), Case.Expected) << Case.What;
    EXPECT_EQ (mPei.VolumeCount (), Case.Expected == EFI_SUCCESS ? 1u : 0u) << Case.What;
  }

  EXPECT_EQ (mPei.AddFirmwareVolume (nullptr, 512), EFI_INVALID_PARAMETER);
  // The last row was refused and left the table empty, so exactly MAX_VOLUMES additions succeed.
  // Adding the same image again is allowed and takes a new slot each time.
  for (UINTN Index = 0; Index < PEI_FOUNDATION::MAX_VOLUMES; Index++) {
    ASSERT_EQ (mPei.AddFirmwareVolume (mVolume.Bytes, 512), EFI_SUCCESS);
  }

  // The 33rd volume: the table is full (0x8000000B).
  EXPECT_EQ (StatusTo32 (mPei.AddFirmwareVolume (mVolume.Bytes, 512)), 0x8000000Bu);
}

// ---------------------------------------------------------------- pool and status codes

TEST_F (PeiFoundationTest, PoolHandsOutAlignedBlocksUntilTheBudgetIsSpent) {
  ASSERT_EQ (Init (sizeof (mHob), 44), EFI_SUCCESS);     // 40 usable: the budget is whole 8-byte blocks
  VOID  *A = nullptr, *B = nullptr, *C = nullptr, *Empty = nullptr;

  // Sizes round up to 8: 1 takes 8 bytes, 0 takes none and 17 takes 24, 32 in total.
  ASSERT_EQ (Table ()->AllocatePool (Ps (), 1, &A), EFI_SUCCESS);
  ASSERT_EQ (Table ()->AllocatePool (Ps (), 0, &Empty), EFI_SUCCESS);
  ASSERT_EQ (Table ()->AllocatePool (Ps (), 17, &B), EFI_SUCCESS);
  EXPECT_EQ (A, mPool);
  // A request for 0 bytes succeeds with the address of the next free block, which the next
  // allocation then also gets, so that pointer owns no memory.
  EXPECT_EQ (Empty, mPool + 8);
  EXPECT_EQ (B, mPool + 8);
  EXPECT_EQ (mPei.PoolUsed (), 32u);

  // 9 rounds up to 16 with 8 bytes left. The request for 8 that follows still succeeds, so the
  // refusal took nothing.
  EXPECT_EQ (Table ()->AllocatePool (Ps (), 9, &C), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (C, nullptr);
  ASSERT_EQ (Table ()->AllocatePool (Ps (), 8, &C), EFI_SUCCESS);
  EXPECT_EQ (C, mPool + 32);
  EXPECT_EQ (Table ()->AllocatePool (Ps (), 1, &C), EFI_OUT_OF_RESOURCES);
  // Rounding this size up to 8 would wrap around to 0 and look like a request that fits, so it has
  // to be refused before that.
  EXPECT_EQ (Table ()->AllocatePool (Ps (), MAX_UINTN, &C), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Table ()->AllocatePool (Ps (), 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (mPei.PoolUsed (), 40u);

  // Pool and HOB budgets are apart.
  VOID  *Hob = nullptr;

  EXPECT_EQ (Table ()->CreateHob (Ps (), EFI_HOB_TYPE_GUID_EXTENSION, 64, &Hob), EFI_SUCCESS);
}

// Receiver side of the status code tests; its address is passed as the handler's context. The two
// pointers hold the latest call's arguments and are compared by address.
struct STATUS_CODE_LOG {
  std::vector<std::vector<UINT32>>  Calls;
  const EFI_GUID                    *CallerId = nullptr;
  const EFI_STATUS_CODE_DATA        *Data = nullptr;
};

EFI_STATUS
LogStatusCode (
  VOID                        *Context,
  EFI_STATUS_CODE_TYPE        Type,
  EFI_STATUS_CODE_VALUE       Value,
  UINT32                      Instance,
  CONST EFI_GUID              *CallerId,
  CONST EFI_STATUS_CODE_DATA  *Data
  )
{
  auto  *Log = static_cast<STATUS_CODE_LOG *>(Context);

  Log->Calls.push_back ({ Type, Value, Instance });
  Log->CallerId = CallerId;
  Log->Data     = Data;
  return EFI_DEVICE_ERROR;     // whatever the receiver says goes back to the caller
}

TEST_F (PeiFoundationTest, StatusCodesGoToTheReceiverOrReportNotAvailableYet) {
  // Init sets no handler, so nobody receives this code yet.
  EFI_STATUS  Status = Table ()->ReportStatusCode (Ps (), EFI_PROGRESS_CODE, 0x60001, 0, nullptr, nullptr);

  EXPECT_EQ (Status, EFI_NOT_AVAILABLE_YET);
  // The 32-bit form keeps the error marking in the top bits, as a 32-bit PEI phase would see the
  // status.
  EXPECT_EQ (StatusTo32 (Status), 0xA0000002u);
  EXPECT_TRUE (EFI_ERROR (Status));

  // Must live as long as the handler is set, since the model passes this address back on each
  // report.
  STATUS_CODE_LOG       Log;
  EFI_STATUS_CODE_DATA  Data = { sizeof (EFI_STATUS_CODE_DATA), 0, kGuidC };

  mPei.SetStatusCodeHandler (LogStatusCode, &Log);
  EXPECT_EQ (Table ()->ReportStatusCode (Ps (), EFI_ERROR_CODE, 0x60001, 3, &kGuidA, &Data), EFI_DEVICE_ERROR);
  ASSERT_EQ (Log.Calls.size (), 1u);
  EXPECT_EQ (Log.Calls[0], (std::vector<UINT32> { EFI_ERROR_CODE, 0x60001, 3 }));
  // The caller id and the data arrive as the same pointers the reporter passed.
  EXPECT_EQ (Log.CallerId, &kGuidA);
  EXPECT_EQ (Log.Data, &Data);

  // Configured at Initialize as well.
  PEI_FOUNDATION_CONFIG  Config;

  Config.HobMemory         = mHob;
  Config.HobMemorySize     = sizeof (mHob);
  Config.StatusCodeHandler = LogStatusCode;
  Config.StatusCodeContext = &Log;
  ASSERT_EQ (mPei.Initialize (Config), EFI_SUCCESS);
  EXPECT_EQ (Table ()->ReportStatusCode (Ps (), EFI_PROGRESS_CODE, 7, 0, nullptr, nullptr), EFI_DEVICE_ERROR);
  // Re-initializing the model does not touch the log, so the report made above is still counted.
  EXPECT_EQ (Log.Calls.size (), 2u);
}

} // namespace
