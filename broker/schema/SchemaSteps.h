// The schema's version steps in the order they run, their transaction groups, and the
// indexes that are kept up to date after the last step.
#pragma once

#include <vector>

#include "broker/schema/SchemaModel.h"

namespace tw::schema {

/// Every version step, from 0.0.1 to the current version, in the order they run.
const std::vector<Step>& SchemaSteps();

/// The steps cut after every version mark: each group runs in one transaction
/// together with the mark that closes it.
std::vector<StepGroup> StepGroups();

/// The version that an up-to-date database records: the last mark's.
Version CurrentVersion();

/// Indexes that requests need beyond the versioned ones. They carry no version: they
/// are created after the last step whenever missing (CREATE INDEX IF NOT EXISTS).
const std::vector<CreateIndex>& ExtraIndexes();

/// Tables that requests need beyond the versioned ones. They carry no version (the
/// database's version stays as the last step records it): they are created after the last
/// step whenever missing (CREATE TABLE IF NOT EXISTS), before the extra indexes.
const std::vector<CreateTable>& ExtraTables();

/// Versioned indexes whose columns changed after databases were made with them, as the
/// steps now make them. They carry no version: after the last step, an index of that name
/// whose columns differ is dropped and made again.
const std::vector<CreateIndex>& ReshapedIndexes();

}  // namespace tw::schema
