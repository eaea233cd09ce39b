/** @file
  Private to Library/SetupLib: the overlay tables and the bounded field
  writes that every overlay shares.
**/
#ifndef LIBRARY_SETUP_LIB_VINQ_ATTRIBUTE_OVERLAY_INTERNAL_H_
#define LIBRARY_SETUP_LIB_VINQ_ATTRIBUTE_OVERLAY_INTERNAL_H_

#include <Base.h>

/** Source file named in the overlay assertions. **/
inline constexpr CONST CHAR8 *VINQ_ATTRIBUTE_OVERLAY_FILE = "Library/SetupLib/VinqAttributeOverlay";

/** A fixed value: Count (1, 2 or 4) low bytes of Value at Offset. **/
typedef struct {
  UINT32    Offset;
  UINT32    Count;
  UINT32    Value;
} FIXED_VALUE_ROW;

static_assert (sizeof (FIXED_VALUE_ROW) == 12, "fixed-value rows are three 32-bit words");

/**
  An attribute choice: when attribute Name holds Value, Count (1, 2 or 8)
  low bytes of Data go to Offset. A NULL Name keeps the value read for the
  row before.
**/
typedef struct {
  CONST CHAR16    *Name;
  CONST CHAR16    *Value;
  UINT32          Offset;
  UINT32          Count;
  UINT64          Data;
} ATTRIBUTE_CHOICE_ROW;

static_assert (sizeof (ATTRIBUTE_CHOICE_ROW) == 2 * sizeof (VOID *) + 16,
               "attribute-choice rows: two pointers, two 32-bit words and 8 data bytes");

/** The rows of one variable. **/
template <typename ROW>
struct OVERLAY_ENTRY {
  CONST EFI_GUID    *VariableGuid;
  CONST ROW         *Rows;
  UINT32            RowCount;
};

typedef OVERLAY_ENTRY<FIXED_VALUE_ROW>       FIXED_VALUE_ENTRY;
typedef OVERLAY_ENTRY<ATTRIBUTE_CHOICE_ROW>  ATTRIBUTE_CHOICE_ENTRY;

constexpr UINTN FIXED_VALUE_ENTRY_COUNT      = 8;
constexpr UINTN ATTRIBUTE_CHOICE_ENTRY_COUNT = 9;

extern CONST FIXED_VALUE_ENTRY      FixedValueTable[FIXED_VALUE_ENTRY_COUNT];
extern CONST ATTRIBUTE_CHOICE_ENTRY AttributeChoiceTable[ATTRIBUTE_CHOICE_ENTRY_COUNT];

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
  The attribute names of the SGX and WHEA overlays for OverlayAttributeName:
  the name at *Index, or NULL with *Index reduced by the overlay's count of
  names when the index lies past them.
**/
CONST CHAR16 *SgxOverlayAttributeName (IN OUT UINTN *Index);
CONST CHAR16 *WheaOverlayAttributeName (IN OUT UINTN *Index);

/** TRUE when the GUIDs are equal and neither is NULL. **/
BOOLEAN SameVariable (IN CONST EFI_GUID *Guid1, IN CONST EFI_GUID *Guid2);

#endif
