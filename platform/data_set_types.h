// The enumerations and option sets of the dataset interface.
//
// Ordinals follow the platform's order. Two of them reach files and must not
// change: TIndexOption (the bits of a stored index-options byte: ixPrimary
// bit 0, ixUnique bit 1, ixDescending bit 2, ixCaseInsensitive bit 3) and
// TFieldType (platform/field_type.h). TDataSetState keeps the platform's order
// because code compares states by range (dsEdit .. dsNewValue are the states
// that write field values).
//
// Thread use: constants only.
#pragma once

#include <cstdint>

#include "platform/set_of.h"

namespace vl {

// DO NOT CHANGE THESE ENUM VALUES: stored as index-option bits.
enum TIndexOption : uint8_t {
  ixPrimary = 0,
  ixUnique = 1,
  ixDescending = 2,
  ixCaseInsensitive = 3,
};
using TIndexOptions = SetOf<TIndexOption>;

enum TDataSetState : uint8_t {
  dsInactive = 0,
  dsBrowse = 1,
  dsEdit = 2,
  dsInsert = 3,
  dsSetKey = 4,
  dsCalcFields = 5,
  dsFilter = 6,
  dsNewValue = 7,
  dsOldValue = 8,
  dsCurValue = 9,
  dsBlockRead = 10,
  dsInternalCalc = 11,
  dsOpening = 12,
};

// The states in which field values may be written (the engine's own check
// accepts dsEdit .. dsNewValue and dsInternalCalc).
constexpr bool IsWriteState(TDataSetState state) {
  return (state >= dsEdit && state <= dsNewValue) || state == dsInternalCalc;
}

// What GetRecord is asked to fetch, relative to the cursor.
enum TGetMode : uint8_t { gmCurrent = 0, gmNext = 1, gmPrior = 2 };

// What GetRecord answers.
enum TGetResult : uint8_t { grOK = 0, grBOF = 1, grEOF = 2, grError = 3 };

// Where a record buffer stands: on a record, before the first, after the
// last, or a record being inserted.
enum TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

enum TResyncModeFlag : uint8_t { rmExact = 0, rmCenter = 1 };
using TResyncMode = SetOf<TResyncModeFlag>;

// Notifications a dataset sends to its data sources and links.
enum TDataEvent : uint8_t {
  deFieldChange = 0,
  deRecordChange = 1,
  deDataSetChange = 2,
  deDataSetScroll = 3,
  deLayoutChange = 4,
  deUpdateRecord = 5,
  deUpdateState = 6,
  deCheckBrowseMode = 7,
  dePropertyChange = 8,
  deFieldListChange = 9,
};

enum TLocateOption : uint8_t { loCaseInsensitive = 0, loPartialKey = 1 };
using TLocateOptions = SetOf<TLocateOption>;

enum TFilterOption : uint8_t { foCaseInsensitive = 0, foNoPartialCompare = 1 };
using TFilterOptions = SetOf<TFilterOption>;

enum TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

enum TFieldKind : uint8_t {
  fkData = 0,
  fkCalculated = 1,
  fkLookup = 2,
  fkInternalCalc = 3,
  fkAggregate = 4,
};

}  // namespace vl
