// Where an expression that opens tables of its own (LASTAUTOINC, a
// sub-query) finds them: in the database of the first table the bound plan
// reads in place (the left-most one), else in the database of the dataset
// the expression is evaluated against.
//
// Thread use: none.
#pragma once

#include "sql/expr_dataset.h"

namespace vl {

class TQuorAO;

// False when neither the plan nor the dataset names a database.
bool FindExpressionDatabase(TQuorAO* plan, TQuorExprDataset* dataset,
                            TQuorExprDataset::TDatabaseInfo& info);

}  // namespace vl
