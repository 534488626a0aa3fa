// The sample model in each form a model file takes: the plain container,
// moved to position-table mode, compressed and attached. The damaged-model
// test damages them and the fuzzing harness seeds its corpora with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ulv::test {

// The forms, in the order SampleVariants lists them.
enum class SampleForm { kPlain, kPositionTables, kCompressed, kAttached };

// The holding file's own bytes in front of an attached sample.
inline constexpr uint64_t kSampleAttachedPrefix = 65536;

// The sample model written through the library into a scratch file in
// folder, read back and removed. kPositionTables: the same container
// reopened writable and moved to position-table mode (a root table, every
// block but the model known by a logical id, the model's links, the
// instances' resolution blocks and the note's fields naming the ids). A
// block kind added to the sample joins the move here. The wrapped forms wrap the
// plain container. The container's version information and the work folder
// must be set. Empty, with *error naming the step, on failure.
std::vector<uint8_t> SampleImage(SampleForm form, const std::string& folder, std::string* error);

}  // namespace ulv::test
