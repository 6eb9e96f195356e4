#pragma once
// The tiny fixture model and the host engine, shared by the manager and transcription tests:
// generated once per test run by the fixture tool, with catalog entries that carry its size
// and digest.
#include <cstdlib>
#include <memory>
#include <string>

#include "models/catalog.h"
#include "models/launcher.h"
#include "platform/sha256.h"
#include "scratch_folder.h"

struct engineFixture {
  std::string model;   // the tiny model's bytes
  std::string engine;  // the host engine program's bytes
  std::vector<models::modelSource> entries;

  // Audio from the fixture tool: voiced, or zeros with `silent`.
  std::string pcm(double seconds, bool silent = false) const {
    auto file = folder / "audio.pcm";
    std::string command = std::string("'") + FIXTURES_TOOL + "' pcm '" + file.string() + "' --seconds " +
                          std::to_string(seconds) + (silent ? " --silent" : "");
    if (std::system(command.c_str()) != 0) return {};
    return readWhole(file);
  }

  models::engineLauncher launcher() const {
    return models::engineLauncher({engine, engine}, models::engineLicence(), {});
  }

  static const engineFixture& get() {
    static const std::unique_ptr<engineFixture> shared(make());
    return *shared;
  }

private:
  scratchFolder folder;

  static std::string digestOf(const std::string& bytes) {
    platform::sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return platform::sha256::hex(hash.finish());
  }

  static engineFixture* make() {
    auto* f = new engineFixture;
    auto file = f->folder / "tiny.bin";
    std::string command = std::string("'") + FIXTURES_TOOL + "' model '" + file.string() + "'";
    if (std::system(command.c_str()) == 0) f->model = readWhole(file);
    f->engine = readWhole(HOST_ENGINE);
    auto digest = digestOf(f->model);
    auto size = static_cast<std::int64_t>(f->model.size());
    f->entries = {{"Tiny", "ggml-tiny.bin", "https://127.0.0.1/ggml-tiny.bin", digest, size},
                  {"Tiny Two", "ggml-tiny-two.bin", "https://127.0.0.1/ggml-tiny-two.bin", digest, size}};
    return f;
  }
};
