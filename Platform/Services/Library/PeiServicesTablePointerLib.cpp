/** @file
  The PEI Services table pointer, kept in the pointer-size slot just below
  the interrupt descriptor table base. The PEI Foundation stores it there
  before it dispatches a module; libraries find it without a global.
**/
#include <Library/PeiServicesTablePointerLib.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

namespace {

constexpr CONST CHAR8 *POINTER_FILE = "MdePkg/Library/PeiServicesTablePointerLibIdt/PeiServicesTablePointer";

/** Address of the slot below the IDT base. **/
CONST EFI_PEI_SERVICES ***
PeiServicesSlot (
  VOID
  )
{
  return reinterpret_cast<CONST EFI_PEI_SERVICES ***>(AsmReadIdtBase () - sizeof (UINTN));
}

} // namespace

/**
  Read the PEI Services table pointer from the slot below the IDT base.

  @return The pointer (NULL, asserted, when the PEI Foundation stored none).
**/
CONST EFI_PEI_SERVICES **
EFIAPI
GetPeiServicesTablePointer (
  VOID
  )
{
  CONST EFI_PEI_SERVICES  **PeiServices;

  PeiServices = *PeiServicesSlot ();
  ASSERT_AT (POINTER_FILE, 41, PeiServices != NULL);
  return PeiServices;
}

/**
  Store the PEI Services table pointer in the slot below the IDT base.

  @param[in] PeiServicesTablePointer  The pointer (must not be NULL; asserted).
**/
VOID
EFIAPI
SetPeiServicesTablePointer (
  IN CONST EFI_PEI_SERVICES  **PeiServicesTablePointer
  )
{
  ASSERT_AT (POINTER_FILE, 60, PeiServicesTablePointer != NULL);
  *PeiServicesSlot () = PeiServicesTablePointer;
}
