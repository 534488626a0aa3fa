// The seed corpora of the fuzz targets: fuzz_seeds FOLDER writes, into
// FOLDER/<target>/, the sample model in the forms each target reads (plain,
// in position-table mode, compressed, attached; the model and frame targets
// take all four) and, for the display-record target, the sample cube's
// face/edge block image.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "outofcore/display_record_codec.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/sample_model.h"
#include "tests/support/sample_variants.h"

using namespace ulv;

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// Works in two steps: GetSizeToStore gives the length, then Encode fills a zeroed buffer of that
// length. The same two lists go to both calls. A negative size or a failed encode returns an empty
// vector, which main treats as an error.
std::vector<uint8_t> CubeImage() {
  UlvMemoryBlockFaceEdge record;
  test::FillUnitCube(&record);
  std::vector<uint8_t> faceSmall, edgeSmall;
  const int64_t size = UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>::GetSizeToStore(record, 1, faceSmall, edgeSmall);
  if (size < 0) return {};
  std::vector<uint8_t> image(static_cast<size_t>(size), 0);
  if (!UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>::Encode(record, 1, faceSmall, edgeSmall, image)) return {};
  return image;
}

}  // namespace

// Writes 15 files when all goes well: 14 model images, from two forms for each of three targets
// and four for each of the other two, plus the cube. Returns 2 for wrong usage and 1 at the first
// seed that cannot be made or written, leaving the earlier ones in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  // Must come before any sample is built: it sets the work folder and the version information, and
  // its scratch folder is handed to SampleImage.
  const std::string& scratch = fuzz::SetUp();
  using test::SampleForm;
  struct Form {
    SampleForm form;
    const char* name;
  };
  // The name becomes the seed's file name inside each target's folder.
  const Form forms[] = {{SampleForm::kPlain, "plain"},
                        {SampleForm::kPositionTables, "tables"},
                        {SampleForm::kCompressed, "compressed"},
                        {SampleForm::kAttached, "attached"}};
  struct Target {
    const char* name;
    std::vector<SampleForm> forms;
  };
  // Each name is a folder under the root, and the list picks which forms go into it. A new target
  // needs only a row here if it reads model images.
  const Target targets[] = {
      {"container_read", {SampleForm::kPlain, SampleForm::kPositionTables}},
      {"container_write", {SampleForm::kPlain, SampleForm::kPositionTables}},
      {"wrapped", {SampleForm::kCompressed, SampleForm::kAttached}},
      {"model", {SampleForm::kPlain, SampleForm::kPositionTables, SampleForm::kCompressed, SampleForm::kAttached}},
      {"frame", {SampleForm::kPlain, SampleForm::kPositionTables, SampleForm::kCompressed, SampleForm::kAttached}},
  };
  // The result is not looked at, so a folder left by an earlier run is simply reused. If a folder
  // could not be made, Write fails and ends the run.
  mkdir(root.c_str(), 0755);
  for (const Target& target : targets) {
    const std::string folder = root + "/" + target.name;
    mkdir(folder.c_str(), 0755);
    for (const Form& form : forms) {
      if (std::find(target.forms.begin(), target.forms.end(), form.form) == target.forms.end()) continue;
      std::string error;
      // Built afresh for each target, so the plain form is made four times in a run.
      const std::vector<uint8_t> image = test::SampleImage(form.form, scratch, &error);
      if (image.empty() || !Write(folder + "/" + form.name, image)) {
        std::fprintf(stderr, "%s/%s: %s\n", target.name, form.name, error.c_str());
        return 1;
      }
    }
  }
  // Kept out of the table because this seed is a bare block image, not a model in one of the four
  // forms.
  const std::string display = root + "/display_records";
  mkdir(display.c_str(), 0755);
  const std::vector<uint8_t> cube = CubeImage();
  if (cube.empty() || !Write(display + "/cube", cube)) {
    std::fprintf(stderr, "display_records/cube\n");
    return 1;
  }
  return 0;
}
