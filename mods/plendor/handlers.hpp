#pragma once
// General helpers of the decoration package for key-value tables.
#include <cstddef>

#include "engine/value.hpp"

namespace plendor {

// The greatest numeric key above 0 (whole or not), else 0. Keys that are not numbers are skipped.
double maxn(const engine::Table& table);

// The number of key-value pairs, whatever the kind of key.
std::size_t tablelen(const engine::Table& table);

// A deep copy of a table: values that are tables are copied in turn (a table reached twice gives
// two copies), keys are taken as they are (a table key is shared). Any other value is returned
// unchanged. A table that contains itself is copied with the same loop: the inner reference
// points at the copy.
engine::Value tablecopy(const engine::Value& value);

}  // namespace plendor
