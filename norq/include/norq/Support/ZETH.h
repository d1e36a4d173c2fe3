// Brings the support library's vocabulary into the framework namespace, so that framework
// and dialect code can write `StringRef` or `SmallVector` without qualification. Only names
// that every layer uses belong here.
#pragma once

#include "zeth/APInt.h"
#include "zeth/ArrayRef.h"
#include "zeth/Casting.h"
#include "zeth/DenseMap.h"
#include "zeth/DenseSet.h"
#include "zeth/ErrorHandling.h"
#include "zeth/Hashing.h"
#include "zeth/LogicalResult.h"
#include "zeth/STLExtras.h"
#include "zeth/SmallVector.h"
#include "zeth/StringRef.h"
#include "zeth/Twine.h"
#include "zeth/raw_ostream.h"

#include <optional>

namespace norq {
using zeth::APInt;
using zeth::ArrayRef;
using zeth::cast;
using zeth::cast_or_null;
using zeth::DenseMap;
using zeth::DenseMapInfo;
using zeth::DenseSet;
using zeth::dyn_cast;
using zeth::dyn_cast_if_present;
using zeth::dyn_cast_or_null;
using zeth::failed;
using zeth::failure;
using zeth::FailureOr;
using zeth::function_ref;
using zeth::isa;
using zeth::isa_and_nonnull;
using zeth::isa_and_present;
using zeth::LogicalResult;
using zeth::MutableArrayRef;
using zeth::ParseResult;
using zeth::raw_ostream;
using zeth::raw_string_ostream;
using zeth::SmallVector;
using zeth::SmallVectorImpl;
using zeth::StringRef;
using zeth::succeeded;
using zeth::success;
using zeth::Twine;
} // namespace norq
