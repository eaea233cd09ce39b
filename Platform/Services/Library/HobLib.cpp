/** @file
  HOB list access: the list from the PEI Foundation, search for GUID
  extension HOBs, and new GUID HOBs built through the CreateHob service.
**/
#include <Library/HobLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>

namespace {

constexpr CONST CHAR8 *HOB_FILE = "MdePkg/Library/PeiHobLib/HobLib";

/** HOB lengths are multiples of 8 bytes. **/
constexpr UINTN HOB_LENGTH_ALIGNMENT = 8;

} // namespace

/**
  Start of the HOB list, from the PEI Foundation.

  @return The first HOB (the hand-off table), or NULL when the service fails
          (asserted).
**/
VOID *
EFIAPI
GetHobList (
  VOID
  )
{
  EFI_STATUS  Status;
  VOID        *HobList = NULL;

  Status = PeiServicesGetHobList (&HobList);
  ASSERT_EFI_ERROR_AT (HOB_FILE, 46, Status);
  ASSERT_AT (HOB_FILE, 47, HobList != NULL);
  if (EFI_ERROR (Status)) {
    return NULL;
  }

  return HobList;
}

/**
  Next GUID extension HOB named Guid, from HobStart on (HobStart included).

  @param[in] Guid      HOB name.
  @param[in] HobStart  Where the search starts.

  @return The HOB (header), or NULL when the end of the list comes first. A
          HOB of length 0 ends the search, since the list cannot go on past it.
**/
VOID *
EFIAPI
GetNextGuidHob (
  IN CONST EFI_GUID  *Guid,
  IN CONST VOID      *HobStart
  )
{
  EFI_PEI_HOB_POINTERS  Hob;

  if ((Guid == NULL) || (HobStart == NULL)) {
    return NULL;
  }

  Hob.Raw = static_cast<UINT8 *>(const_cast<VOID *>(HobStart));
  while (!END_OF_HOB_LIST (Hob)) {
    if (GET_HOB_LENGTH (Hob) == 0) {
      return NULL;
    }

    //
    // A GUID extension HOB shorter than its own header has no name to compare.
    //
    if ((GET_HOB_TYPE (Hob) == EFI_HOB_TYPE_GUID_EXTENSION) && (GET_HOB_LENGTH (Hob) >= sizeof (EFI_HOB_GUID_TYPE)) &&
        CompareGuid (Guid, &Hob.Guid->Name)) {
      return Hob.Raw;
    }

    Hob.Raw = static_cast<UINT8 *>(GET_NEXT_HOB (Hob));
  }

  return NULL;
}

/**
  First GUID extension HOB named Guid in the HOB list.

  @return The HOB (header), or NULL when there is none.
**/
VOID *
EFIAPI
GetFirstGuidHob (
  IN CONST EFI_GUID  *Guid
  )
{
  return GetNextGuidHob (Guid, GetHobList ());
}

/**
  Data bytes of a GUID HOB (its length less the GUID HOB header).

  @return The data size, or 0 for a NULL HOB or one shorter than its header.
**/
UINTN
EFIAPI
GetGuidHobDataSize (
  IN CONST VOID  *GuidHob
  )
{
  UINT16  HobLength;

  if (GuidHob == NULL) {
    return 0;
  }
  HobLength = static_cast<CONST EFI_HOB_GENERIC_HEADER *>(GuidHob)->HobLength;
  return HobLength < sizeof (EFI_HOB_GUID_TYPE) ? 0 : HobLength - sizeof (EFI_HOB_GUID_TYPE);
}

/**
  Next GUID extension HOB named Guid, from HobStart on, whose data holds at
  least MinimumDataSize bytes.

  @return The HOB (header), or NULL when no HOB of that name is large enough.
**/
VOID *
EFIAPI
GetNextGuidHobOfSize (
  IN CONST EFI_GUID  *Guid,
  IN CONST VOID      *HobStart,
  IN UINTN           MinimumDataSize
  )
{
  EFI_PEI_HOB_POINTERS  Hob;

  Hob.Raw = static_cast<UINT8 *>(GetNextGuidHob (Guid, HobStart));
  while ((Hob.Raw != NULL) && (GetGuidHobDataSize (Hob.Raw) < MinimumDataSize)) {
    Hob.Raw = static_cast<UINT8 *>(GetNextGuidHob (Guid, GET_NEXT_HOB (Hob)));
  }
  return Hob.Raw;
}

/**
  New GUID extension HOB with room for DataLength bytes of data. The HOB
  length is the header plus the data, rounded up to 8.

  @param[in] Guid        HOB name.
  @param[in] DataLength  Data bytes, at most HOB_GUID_DATA_MAX (asserted).

  @return The data of the new HOB (not cleared), or NULL when the length is
          too large or the PEI Foundation cannot create the HOB.
**/
VOID *
EFIAPI
BuildGuidHob (
  IN CONST EFI_GUID  *Guid,
  IN UINTN           DataLength
  )
{
  EFI_HOB_GUID_TYPE  *Hob;
  UINTN              Length;

  ASSERT_AT (HOB_FILE, 351, Guid != NULL);
  ASSERT_TEXT_AT (HOB_FILE, 356, DataLength <= HOB_GUID_DATA_MAX,
                  "DataLength <= (0xFFF8 - sizeof (EFI_HOB_GUID_TYPE))");
  if ((Guid == NULL) || (DataLength > HOB_GUID_DATA_MAX)) {
    return NULL;
  }

  Length = ALIGN_VALUE (sizeof (EFI_HOB_GUID_TYPE) + DataLength, HOB_LENGTH_ALIGNMENT);
  Hob    = NULL;
  if (EFI_ERROR (PeiServicesCreateHob (EFI_HOB_TYPE_GUID_EXTENSION, (UINT16)Length, reinterpret_cast<VOID **>(&Hob))) ||
      (Hob == NULL))
  {
    return NULL;
  }

  CopyGuid (&Hob->Name, Guid);
  return Hob + 1;
}

/**
  New GUID extension HOB holding a copy of DataLength bytes at Data.

  @return The data of the new HOB, or NULL when it cannot be built.
**/
VOID *
EFIAPI
BuildGuidDataHob (
  IN CONST EFI_GUID  *Guid,
  IN VOID            *Data,
  IN UINTN           DataLength
  )
{
  VOID  *HobData;

  ASSERT_AT (HOB_FILE, 393, Data != NULL || DataLength == 0);
  if ((Data == NULL) && (DataLength != 0)) {
    return NULL;
  }

  HobData = BuildGuidHob (Guid, DataLength);
  if (HobData == NULL) {
    return NULL;
  }

  return CopyMem (HobData, Data, DataLength);
}
