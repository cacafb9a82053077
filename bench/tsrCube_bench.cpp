// Saving and reading a cube document (.wcb) of the group-by benchmark's rows (nine fields): a
// plain driver that prints one key=value line per step. The cube is filled from the in-memory
// dataset, which is freed before the document is saved, so that the memory figures are the
// document's own: peak_mb is the growth of the resident set during the step above the resident
// set before it (the kernel's peak is reset first), cube_mb the cube's own structures and file_mb
// the size of the file. MB/s is the file's size over the step's time.
// Run the steps in processes of their own for figures unmixed with what the other step left:
//   tsrCube_bench [--rows N] [--file PATH] [--step save|read|both] [--keep]
// (--step read reads the file a --step save --keep wrote.)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/pivot_bench_data.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/data/rtlMemDataSet.h"
#include "workbench/documents/tsrCube.h"

namespace fs = std::filesystem;

namespace {

struct TOptions {
  int64_t Rows = 1000000;
  std::string File = (fs::temp_directory_path() / "tsrCube_bench.wcb").string();
  std::string Step = "both";
  bool Keep = false;
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rows" && i + 1 < argc) {
      options.Rows = std::atoll(argv[++i]);
    } else if (arg == "--file" && i + 1 < argc) {
      options.File = argv[++i];
    } else if (arg == "--step" && i + 1 < argc) {
      options.Step = argv[++i];
    } else if (arg == "--keep") {
      options.Keep = true;
    } else {
      throw std::runtime_error(
          "usage: tsrCube_bench [--rows N] [--file PATH] [--step save|read|both] [--keep]");
    }
  }
  return options;
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMb(const char* AKey) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(AKey) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
  }
  return 0;
}

// Starts a step: the kernel's peak of the resident set is reset to the current one.
double StartStep() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusMb("VmRSS");
}

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

void Report(const char* AStep, double ASeconds, double ABaseMb, TtsrCube& ADocument,
            double AFileMb) {
  std::printf("step=%s rows=%d seconds=%.3f file_mb=%.1f mb_per_s=%.1f peak_mb=%.1f cube_mb=%.1f\n",
              AStep, ADocument.Cube().RecordsCount(), ASeconds, AFileMb, AFileMb / ASeconds,
              StatusMb("VmHWM") - ABaseMb,
              static_cast<double>(ADocument.Cube().AllocatedBytes()) / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const TOptions options = ParseOptions(argc, argv);
    RegisterCubeClasses();
    const bool save = options.Step != "read";
    const bool read = options.Step != "save";
    double fileMb = save ? 0 : static_cast<double>(fs::file_size(options.File)) / 1048576.0;
    if (save) {
      TtsrCube document;
      {
        rtl::TMemDataSet rows;
        FillPivotDataSet(rows, options.Rows, 42);
        TfcxDBDataSet adapter;
        adapter.SetDataSet(&rows);
        TfcxDataSource source;
        source.SetDataSet(&adapter);
        const auto start = std::chrono::steady_clock::now();
        document.Cube().SetDataSource(&source);
        document.Cube().SetCubeSource(fccs_DataSource);
        document.Cube().SetActive(true);
        document.Cube().SetDataSource(nullptr);
        std::printf("step=load rows=%d seconds=%.3f\n", document.Cube().RecordsCount(),
                    Seconds(start));
      }
      const double base = StartStep();
      const auto start = std::chrono::steady_clock::now();
      if (!document.SaveToFile(options.File)) throw std::runtime_error("the save was refused");
      const double seconds = Seconds(start);
      fileMb = static_cast<double>(fs::file_size(options.File)) / 1048576.0;
      Report("save", seconds, base, document, fileMb);
    }
    if (read) {
      TtsrCube document;
      const double base = StartStep();
      const auto start = std::chrono::steady_clock::now();
      if (!document.LoadFromFile(options.File) || !document.Cube().Active()) {
        throw std::runtime_error("the document did not load");
      }
      Report("read", Seconds(start), base, document, fileMb);
    }
    if (!options.Keep && read) fs::remove(options.File);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tsrCube_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
