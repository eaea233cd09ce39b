/** @file
  PrintLib: conversions, flags and widths, cutting at the buffer size, the
  status texts of %r, %p width and UCS-2 %s.
**/
#include "FakePlatform.h"

#include <Library/PrintLib.h>

#include <cstring>
#include <string>

namespace {

using fake::FakePlatformTest;

// Far longer than any text expected through Format, so a cut never hides a wrong conversion there.
constexpr UINTN BUFFER_SIZE = 160;

constexpr EFI_GUID mRecordGuid = { 0x1E2ACC41, 0xE26A, 0x483D, { 0xAF, 0xC7, 0xA0, 0x56, 0xC3, 0x4E, 0x08, 0x7B } };

// Formats into a stack buffer and returns the text as a std::string, copied before the buffer goes
// away. The arguments are variadic and not converted to what the format wants: a 64-bit conversion
// such as %ld or %lu needs the INT64 or UINT64 cast that the callers write.
std::string
Format (
  const CHAR8  *FormatString,
  ...
  )
{
  CHAR8    Buffer[BUFFER_SIZE];
  VA_LIST  Marker;

  VA_START (Marker, FormatString);
  UINTN Count = AsciiVSPrint (Buffer, sizeof (Buffer), FormatString, Marker);
  VA_END (Marker);
  // The count excludes the terminator, because the string built from Buffer stops at the first
  // NUL. A mismatch fails the test but still returns the text, so the caller's own comparison runs
  // as well.
  EXPECT_EQ (Count, std::string (Buffer).size ()) << "returned count must match the text";
  return Buffer;
}

using PrintLibTest = FakePlatformTest;

TEST_F (PrintLibTest, ConversionsFlagsAndWidths)
{
  // Got is filled while the table is built, so every Format call has run before the loop compares
  // the first row. A count mismatch is therefore reported from Format, without naming the row.
  struct CASE {
    std::string    Got;
    const char     *Expected;
  };

  // Some rows pin down rules that are easy to break. With %05d, -42 gives -0042: the sign comes
  // before the zeros and counts toward the width. A * takes the width from the arguments ahead of
  // the value, so 6, 42 gives four spaces and 42. A precision cuts a string, so %.3a of abcdef
  // gives abc. Each UCS-2 character outside ASCII becomes a single question mark. The lowest INT64
  // is written as a subtraction because its magnitude does not fit a signed literal.
  const CASE Cases[] = {
    { Format ("plain text"),                            "plain text"                 },
    { Format ("%a|%5a|%-5a|", "ab", "cd", "ef"),        "ab|   cd|ef   |"            },
    { Format ("%.3a|%*a|", "abcdef", 4, "x"),           "abc|   x|"                  },
    { Format ("%d %d %d", 0, -5, 123456),               "0 -5 123456"                },
    { Format ("%d", (int)0x80000000),                   "-2147483648"                },
    { Format ("%u", 4000000000u),                       "4000000000"                 },
    { Format ("%ld", (INT64)-9000000000LL),             "-9000000000"                },
    { Format ("%ld", (INT64)(-0x7FFFFFFFFFFFFFFFLL - 1)), "-9223372036854775808"     },
    { Format ("%lu", (UINT64)18446744073709551615ULL),  "18446744073709551615"       },
    { Format ("%Lu", (UINT64)5000000000ULL),            "5000000000"                 },
    { Format ("%x %X", 0xabcdu, 0xabcdu),               "abcd ABCD"                  },
    { Format ("0x%x", 0x0Eu),                           "0xe"                        },
    { Format ("%08x|%08X|%8X|%8x|%-8x|", 0xabu, 0xabu, 0xabu, 0xabu, 0xabu),
                                                        "000000ab|000000AB|      AB|      ab|ab      |" },
    { Format ("GPIO_%08X", 0x0302000Cu),                "GPIO_0302000C"              },
    { Format ("%lx", (UINT64)0x123456789AULL),          "123456789a"                 },
    { Format ("%016lX", (UINT64)0xFEDCBA98ULL),         "00000000FEDCBA98"           },
    { Format ("%05d|%-5d|%5d", -42, -42, -42),          "-0042|-42  |  -42"          },
    { Format ("%*d|%0*X", 6, 42, 4, 0xAu),              "    42|000A"                },
    { Format ("%c%c%c", 'a', 'B', '!'),                 "aB!"                        },
    { Format ("100%%"),                                 "100%"                       },
    { Format ("%a", (const CHAR8 *)nullptr),            "<null string>"              },
    { Format ("%s", (const CHAR16 *)nullptr),           "<null string>"              },
    { Format ("%s|%5s", u"Setup", u"On"),               "Setup|   On"                },
    { Format ("[%s]", u"caf\u00E9 \u4E2D"),             "[caf? ?]"                   },
    { Format ("%r", EFI_NOT_FOUND),                     "Not Found"                  },
    { Format ("%g", &mRecordGuid),                      "1E2ACC41-E26A-483D-AFC7-A056C34E087B" },
  };

  for (const CASE &Case : Cases) {
    EXPECT_EQ (Case.Got, Case.Expected);
  }
}

// The width follows the build: 0x1234AB prints as 001234AB where UINTN has 4 bytes and as
// 00000000001234AB where it has 8. The digits are upper case and there is no 0x prefix.
TEST_F (PrintLibTest, PointerHasTwoDigitsPerByteOfUintn)
{
  std::string Text = Format ("%p", (VOID *)(UINTN)0x1234ABu);

  ASSERT_EQ (Text.size (), sizeof (UINTN) * 2);
  std::string Expected (sizeof (UINTN) * 2, '0');
  Expected.replace (Expected.size () - 6, 6, "1234AB");
  EXPECT_EQ (Text, Expected);
  // A null pointer is printed as a number, all zeros, unlike the null strings of %a and %s, which
  // get a text of their own.
  EXPECT_EQ (Format ("%p", (VOID *)nullptr), std::string (sizeof (UINTN) * 2, '0'));
}

TEST_F (PrintLibTest, StatusTexts)
{
  struct CASE {
    RETURN_STATUS    Status;
    const char       *Text;
  };

  // An unknown code shows its number in hex, with the top digit telling errors from warnings:
  // error 29 is 0x1D and gives 8000001D, while warning 8 gives 00000008. On a 64-bit build the
  // error bit is bit 63, yet the expected text has it at bit 31, so the same table serves both
  // widths.
  const CASE Cases[] = {
    { RETURN_SUCCESS,                "Success"                  },
    { RETURN_LOAD_ERROR,             "Load Error"               },
    { RETURN_INVALID_PARAMETER,      "Invalid Parameter"        },
    { RETURN_UNSUPPORTED,            "Unsupported"              },
    { RETURN_BAD_BUFFER_SIZE,        "Bad Buffer Size"          },
    { RETURN_BUFFER_TOO_SMALL,       "Buffer Too Small"         },
    { RETURN_NOT_READY,              "Not Ready"                },
    { RETURN_DEVICE_ERROR,           "Device Error"             },
    { RETURN_WRITE_PROTECTED,        "Write Protected"          },
    { RETURN_OUT_OF_RESOURCES,       "Out of Resources"         },
    { RETURN_VOLUME_CORRUPTED,       "Volume Corrupt"           },
    { RETURN_VOLUME_FULL,            "Volume Full"              },
    { RETURN_NO_MEDIA,               "No Media"                 },
    { RETURN_MEDIA_CHANGED,          "Media changed"            },
    { RETURN_NOT_FOUND,              "Not Found"                },
    { RETURN_ACCESS_DENIED,          "Access Denied"            },
    { RETURN_NO_RESPONSE,            "No Response"              },
    { RETURN_NO_MAPPING,             "No mapping"               },
    { RETURN_TIMEOUT,                "Time out"                 },
    { RETURN_NOT_STARTED,            "Not started"              },
    { RETURN_ALREADY_STARTED,        "Already started"          },
    { RETURN_ABORTED,                "Aborted"                  },
    { RETURN_ICMP_ERROR,             "ICMP Error"               },
    { RETURN_TFTP_ERROR,             "TFTP Error"               },
    { RETURN_PROTOCOL_ERROR,         "Protocol Error"           },
    { RETURN_INCOMPATIBLE_VERSION,   "Incompatible Version"     },
    { RETURN_SECURITY_VIOLATION,     "Security Violation"       },
    { RETURN_CRC_ERROR,              "CRC Error"                },
    { RETURN_END_OF_MEDIA,           "End of Media"             },
    { RETURN_END_OF_FILE,            "End of File"              },
    { RETURN_INVALID_LANGUAGE,       "Invalid Language"         },
    { RETURN_COMPROMISED_DATA,       "Compromised Data"         },
    { EFI_NOT_AVAILABLE_YET,         "Not Available Yet"        },
    { ENCODE_WARNING (1),            "Warning Unknown Glyph"    },
    { ENCODE_WARNING (2),            "Warning Delete Failure"   },
    { ENCODE_WARNING (3),            "Warning Write Failure"    },
    { ENCODE_WARNING (4),            "Warning Buffer Too Small" },
    { ENCODE_WARNING (5),            "Warning Stale Data"       },
    { ENCODE_WARNING (6),            "Warning File System"      },
    { ENCODE_WARNING (7),            "Warning Reset Required"   },
    //
    // Unknown values print their 32-bit form: codes 29 and 30 are unassigned.
    //
    { ENCODE_ERROR (29),             "8000001D"                 },
    { ENCODE_ERROR (30),             "8000001E"                 },
    { ENCODE_ERROR (34),             "80000022"                 },
    { ENCODE_WARNING (8),            "00000008"                 },
    { (RETURN_STATUS)0x12345,        "00012345"                 },
  };

  for (const CASE &Case : Cases) {
    // Room for the eight hex digits of an unknown status and the terminator; a smaller buffer
    // could not hold the last rows.
    CHAR8 Scratch[9];
    EXPECT_STREQ (StatusCodeText (Case.Status, Scratch, sizeof (Scratch)), Case.Text) << std::hex << Case.Status;
    // The same status again through %r. The parentheses show that the conversion adds no padding
    // and that formatting goes on after it.
    EXPECT_EQ (Format ("(%r)", Case.Status), std::string ("(") + Case.Text + ")");
  }

  //
  // A status that arrives as a 32-bit number on a 64-bit build still reads
  // as its text.
  //
  EXPECT_EQ (Format ("%r", (RETURN_STATUS)0x80000002u), "Invalid Parameter");
  // This value differs from the one above only in bit 29, and both carry the number 2. A lookup
  // that kept just the error bit and the low number would answer Invalid Parameter here.
  EXPECT_EQ (Format ("%r", (RETURN_STATUS)0xA0000002u), "Not Available Yet");
}

TEST_F (PrintLibTest, OutputIsCutAtTheBufferAndAlwaysTerminated)
{
  // Larger than each limit passed below except the last call's, so the byte just past a limit
  // still lies inside the array and can be examined.
  CHAR8 Buffer[16];

  struct CASE {
    UINTN          Size;
    const char     *Expected;
  };

  // The whole text would be 30 characters, longer than every Size here, so each row is cut. Size
  // includes the terminator: 9 leaves room for the 8 characters up to the bracket, and 1 leaves
  // room for the terminator alone.
  const CASE Cases[] = {
    { 1,  ""        },
    { 2,  "A"       },
    { 5,  "ASSE"    },
    { 9,  "ASSERT [" },
  };

  for (const CASE &Case : Cases) {
    // The fill must be renewed before each call: it is what shows that a byte was left alone, and
    // the previous row has overwritten part of it.
    std::memset (Buffer, 'Z', sizeof (Buffer));
    UINTN Count = AsciiSPrint (Buffer, Case.Size, "ASSERT [%a] %a(%d)", "PlatformInfo", "File", 12);
    // The count is what was stored, not the length the full text would have had, which is what the
    // C library's snprintf returns.
    EXPECT_EQ (Count, Case.Size - 1);
    EXPECT_STREQ (Buffer, Case.Expected);
    EXPECT_EQ (Buffer[Case.Size], 'Z') << "nothing is written past the buffer";
  }

  //
  // A cut inside a padded field or a number stops exactly at the end.
  //
  std::memset (Buffer, 'Z', sizeof (Buffer));
  // The full text would be 000000AB. Six bytes hold five characters, so the cut falls in the zero
  // padding and the digits A and B are never reached.
  EXPECT_EQ (AsciiSPrint (Buffer, 6, "%08X", 0xABu), 5u);
  EXPECT_STREQ (Buffer, "00000");
  EXPECT_EQ (Buffer[6], 'Z');

  std::memset (Buffer, 'Z', sizeof (Buffer));
  // The size counts output bytes, not UCS-2 characters: 4 bytes hold three letters and the
  // terminator.
  EXPECT_EQ (AsciiSPrint (Buffer, 4, "%s", u"Unicode"), 3u);
  EXPECT_STREQ (Buffer, "Uni");

  //
  // No room at all: nothing is written.
  //
  std::memset (Buffer, 'Z', sizeof (Buffer));
  // With size 0 even the terminator is left out, so a caller can't read the buffer as a string
  // afterwards.
  EXPECT_EQ (AsciiSPrint (Buffer, 0, "abc"), 0u);
  EXPECT_EQ (Buffer[0], 'Z');

  std::memset (Buffer, 'Z', sizeof (Buffer));
  // A null format with room in the buffer gives an empty string: the terminator replaces the first
  // fill byte, in contrast to the size 0 case.
  EXPECT_EQ (AsciiSPrint (Buffer, sizeof (Buffer), nullptr), 0u);
  EXPECT_EQ (Buffer[0], '\0');
}

} // namespace
