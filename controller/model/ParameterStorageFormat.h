#ifndef PARAMETER_STORAGE_FORMAT_H
#define PARAMETER_STORAGE_FORMAT_H

// Layouts, magics and names of the parameter storage: the block of a storage
// segment (file or EEPROM region) and the parameter-set and recipe files.
// Every number in them is big-endian.

#include <cstddef>
#include <cstdint>

// --- segment block -------------------------------------------------------------
//  0  2  magic (0 while the block is written)
//  2  2  version
//  4 16  time stamp: signed 64-bit seconds, 32-bit microseconds, 4 bytes 0
// 20  2  CRC-16 over every record byte from offset 24 on
// 22  2  number of records
// 24 ..  records: index (4), data type (4), size (2), data (size bytes)

constexpr std::uint16_t kSegmentMagic = 0xC7A5;
constexpr std::uint16_t kSegmentVersion = 1;
constexpr std::size_t kSegmentStampOffset = 4;
constexpr std::size_t kSegmentStampSize = 16;
constexpr std::size_t kSegmentHeaderSize = 24;
constexpr std::size_t kSegmentRecordHeaderSize = 10;

// Generation number of the segment files ("<path>.1").
constexpr int kSegmentGeneration = 1;

constexpr char kPowerFailSegmentPath[] = "./param/flash/CPwrFailSegment";
constexpr char kSramSegmentPath[] = "./param/sram/CSRAMSegment";
constexpr char kFlashSegmentPath[] = "./param/flash/CFlashSegment";
constexpr std::size_t kSegmentPathMax = 102;

// Regions of the board EEPROM.
constexpr std::uint16_t kEepromRegion1Offset = 0;
constexpr std::uint16_t kEepromRegion1Size = 4096;
constexpr std::uint16_t kEepromRegion2Offset = 4096;
constexpr std::uint16_t kEepromRegion2Size = 2048;
constexpr std::uint16_t kEepromRegion3Offset = 6144;
constexpr std::uint16_t kEepromRegion3Size = 30720;

// Second copy of each region's block, in the EEPROM space above region 3
// (36864..65535), in the same block format. A flush writes the copy before
// the region (the region first while only the copy holds a valid block), so
// one of the two always holds the last completely written block. Region 3's
// copy has room for 22528 bytes: its block must fit there too.
constexpr std::uint16_t kEepromRegion1CopyOffset = 36864;
constexpr std::uint16_t kEepromRegion1CopySize = 4096;
constexpr std::uint16_t kEepromRegion2CopyOffset = 40960;
constexpr std::uint16_t kEepromRegion2CopySize = 2048;
constexpr std::uint16_t kEepromRegion3CopyOffset = 43008;
constexpr std::uint16_t kEepromRegion3CopySize = 22528;

// A region or copy that was never written (a new chip reads 0xFF, an erased
// one 0x00) holds one of these bytes in every byte of its header.
constexpr std::uint8_t kEepromBlankByte = 0xFF;
constexpr std::uint8_t kEepromErasedByte = 0x00;

// --- parameter-set and recipe file ---------------------------------------------------
//  0  2  magic (0 while the file is written)
//  2  2  version
//  4  4  device type (parameter 1)
//  8  4  product code (parameter 2)
// 12 16  time stamp: signed 64-bit seconds, 32-bit microseconds, 4 bytes 0
// 28  2  CRC-16 over every record byte from offset 32 on
// 30  2  number of records
// 32 ..  records: index (4), subindex (1), data type (4), size (2), data

constexpr std::uint16_t kSetMagic = 0x1234;
constexpr std::uint16_t kSetVersion = 1;
constexpr std::size_t kSetDeviceOffset = 4;
constexpr std::size_t kSetStampSize = 16;
constexpr std::size_t kSetHeaderSize = 32;
constexpr std::size_t kSetRecordHeaderSize = 11;
// Largest data of one record (the largest data-type size).
constexpr std::size_t kSetRecordMaxData = 248;

constexpr int kSetGeneration = 1;
constexpr int kSetMaxNumber = 10;   // sets and recipes 0..10; the lists show 1..10

constexpr char kParameterSetStem[] = "./param/flash/ParameterSet";
constexpr char kRecipeStem[] = "./param/flash/Recipe";
constexpr char kParameterSetNameFormat[] = "ParameterSet%i %s";
constexpr char kRecipeNameFormat[] = "Recipe%i %s";
constexpr char kSetTimeFormat[] = "%d.%m.%Y %H:%M:%S";
constexpr char kEmptyListText[] = "empty";

// A segment, set or recipe file is saved into "<file>.tmp" first and then put
// in place of the file; one left over from an interrupted save is removed at
// start.
constexpr char kFreshFileSuffix[] = ".tmp";

// --- file device addresses ----------------------------------------------------------------

// Open flags of the file device as the board's C library numbers them:
// read-only, read-write, and create + truncate + synchronous writes + read-write.
constexpr int kFileOpenReadOnly = 0;
constexpr int kFileOpenReadWrite = 2;
constexpr int kFileOpenCreate = 4674;
constexpr int kFileCreateMode = 448;   // owner read, write, execute

#endif
