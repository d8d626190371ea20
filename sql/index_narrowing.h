// Narrowing a single table's SQL WHERE through the table's indexes.
//
// A conjunct of the condition that compares the leading field of an index
// with a constant marks out one stretch of that index in which every record
// that can pass it lies. The stretch's records are the candidates; the
// caller still tests each of them with the whole condition, so the rows are
// exactly those of a full scan and only fewer records are read.
//
// Conjuncts used (the field on either side; a constant is a literal, which
// is also what a parameter becomes, or a negation or CAST of one):
//   field = c, <, <=, >, >=     c converted to the field's type as the
//                               comparison converts it; only when the
//                               comparison happens in the field's own type
//                               (an integer against a float field: yes; a
//                               float against an integer field: no)
//   field BETWEEN c1 AND c2     as >= c1 and <= c2
//   field LIKE 'prefix...'      text fields; the literal characters before
//                               the first wildcard
// A null constant makes the conjunct never true: no candidates. Conjuncts
// on one index are intersected; of several indexes the one with the fewest
// candidates is used.
//
// Soundness rules, each a way the index order could part from the SQL
// test:
//   - A case-insensitive index serves the case-sensitive SQL compares with
//     inclusive bounds: texts equal but for case stand together in it, in
//     no telling order.
//   - Nulls (and dates that read as null) never pass a compare; the index
//     keeps them at one end, outside every stretch.
//   - Float and date-time fields: a NaN compares level with every number in
//     SQL but sorts after all numbers in the index; an index holding NaN is
//     not used.
//   - LIKE prefixes are bounded by collation sort keys at primary strength
//     (every text whose primary weights begin with the prefix's), and not
//     used when the collation could join the prefix's last characters with
//     the ones after it (contractions such as "ch" under Czech): such a
//     text's weights need not begin with the prefix's.
//   - Text compares of longer literals than the field holds are made on the
//     whole literal, never on the cut key a record could store.
//
// Thread use: as the dataset's; under its session lock.
#pragma once

#include <cstdint>
#include <vector>

namespace vl {

class TQTblExpression;
class TQuorAO;
class TQuorDataset;

// Candidate records (physical numbers, in the order of the index used,
// whose number goes to index_no) of condition over the open dataset; false
// when no index narrows it, and every record is then a candidate. Of
// indexes that narrow alike, the dataset's current index is taken.
// tested: the condition was tested on every candidate and only those that
// pass are left (a condition that is one LIKE on the index's field).
// Only fields bound to table_operator (the single-table operator whose
// table the dataset shows) count as the table's fields.
bool IndexCandidates(TQTblExpression& condition, const TQuorAO* table_operator,
                     TQuorDataset& dataset, std::vector<int32_t>& records, int32_t& index_no,
                     bool& tested);

}  // namespace vl
