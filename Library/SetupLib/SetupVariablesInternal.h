/** @file
  Private to Library/SetupLib: the bounded writes into a setup variable's
  data and the GUID compare that every overlay shares, and the walk over
  the attribute names an overlay reads. Nothing here calls up into the
  overlays or the field read.
**/
#ifndef LIBRARY_SETUP_LIB_SETUP_VARIABLES_INTERNAL_H_
#define LIBRARY_SETUP_LIB_SETUP_VARIABLES_INTERNAL_H_

#include <Base.h>

/** TRUE when the GUIDs are equal and neither is NULL. **/
BOOLEAN SameVariable (IN CONST EFI_GUID *Guid1, IN CONST EFI_GUID *Guid2);

/**
  Write the Count (at most 8) low bytes of Value, little-endian, at Offset
  of the variable data.

  @return TRUE when written; FALSE (nothing written) when Data is NULL,
          Count exceeds 8 or the field would end past DataSize.
**/
BOOLEAN SetupDataWrite (IN OUT UINT8 *Data, IN UINTN DataSize, IN UINTN Offset, IN UINTN Count, IN UINT64 Value);

/** Copy Count bytes to Offset of the variable data, under the same bound. **/
BOOLEAN SetupDataCopy (IN OUT UINT8 *Data, IN UINTN DataSize, IN UINTN Offset, IN CONST VOID *Bytes, IN UINTN Count);

/**
  The name at *Index of a list of rows with a Name, or NULL with *Index
  reduced by the list's length when the index lies past it. The overlays
  hand out the attribute names they read this way, one list after another.
**/
template <typename ROW, UINTN COUNT>
inline CONST CHAR16 *
NameInList (
  IN     CONST ROW  (&List)[COUNT],
  IN OUT UINTN      *Index
  )
{
  if (*Index < COUNT) {
    return List[*Index].Name;
  }

  *Index -= COUNT;
  return NULL;
}

/**
  The value at *Index of a list of rows with a Name and a Value (*Name set
  to its name), or NULL with *Index reduced by the list's length when the
  index lies past it. The overlays hand out the values they compare this
  way, one list after another.
**/
template <typename ROW, UINTN COUNT>
inline CONST CHAR16 *
ValueInList (
  IN     CONST ROW     (&List)[COUNT],
  IN OUT UINTN         *Index,
  OUT    CONST CHAR16  **Name
  )
{
  if (*Index < COUNT) {
    *Name = List[*Index].Name;
    return List[*Index].Value;
  }

  *Index -= COUNT;
  return NULL;
}

/** The same for one name and value. **/
inline CONST CHAR16 *
ValueAlone (
  IN     CONST CHAR16  *Name,
  IN     CONST CHAR16  *Value,
  IN OUT UINTN         *Index,
  OUT    CONST CHAR16  **NameOut
  )
{
  if (*Index == 0) {
    *NameOut = Name;
    return Value;
  }

  *Index -= 1;
  return NULL;
}

/** The same for one name. **/
inline CONST CHAR16 *
NameAlone (
  IN     CONST CHAR16  *Name,
  IN OUT UINTN         *Index
  )
{
  if (*Index == 0) {
    return Name;
  }

  *Index -= 1;
  return NULL;
}

#endif
