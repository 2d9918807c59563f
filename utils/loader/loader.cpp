// The world loader: the data files in name order, each in two passes.
#include "utils/loader/loader.h"

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entities/location/location.h"
#include "entities/thing/item/item.h"
#include "entities/thing/thing.h"
#include "platform/file.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/unicode.h"
#include "utils/config/config.h"
#include "utils/recordjar/recordjar.h"

namespace loader {

namespace {

// Files whose names end so are configuration, which may lie among the data.
constexpr std::string_view kConfigSuffix = "config.trj";

// A new, empty object for a record type (already lower-cased), or null for a
// type that makes nothing. Locations and items hand out shared references to
// themselves, so each is owned by a shared_ptr from the start.
thing::Ptr create(const std::string& type) {
  if (type == "basic") return std::make_shared<location::Basic>();
  if (type == "start") return std::make_shared<location::Start>();
  if (type == "item") return std::make_shared<item::Item>();
  return nullptr;
}

// Loads one data file into `refs`.
void load(const std::string& path, thing::Refs& refs) {
  auto [file, err] = platform::file::File::Open(path);
  if (err) {
    LOGF("Failed to load data file: %s", err);
    return;
  }
  LOGF("Loading data file: %s", platform::path::Base(path));
  // A read error gives no records: the file contributes nothing.
  const recordjar::RecordJar jar = recordjar::Read(*file).first;

  // Pass 1: make and register every object of the file. The map's entry
  // that each record registered is kept for pass 2, which then needs no
  // second lookup: entries are never removed while the world loads, and
  // the map keeps their addresses as it grows.
  std::vector<thing::Ptr*> registered(jar.size(), nullptr);
  for (size_t i = 0; i < jar.size(); ++i) {
    const recordjar::Record& r = jar[i];
    const std::string ref = r.String("ref");
    const std::string type = r.String("type");
    thing::Ptr object = create(platform::unicode::ToLower(type));
    if (object == nullptr) {
      LOGF("Unknown type: %#v", type);
      continue;
    }
    object->Unmarshal(r);
    thing::Ptr& entry = refs[ref];
    entry = std::move(object);
    registered[i] = &entry;
    LOGF("Loaded: %s (%s)", entry->Name(), type);
  }

  // Pass 2: link whatever is registered under each record's ref now (the
  // entry holds the latest object of that ref). A record that registered
  // nothing, or has no ref and so logs its absence again, looks it up.
  for (size_t i = 0; i < jar.size(); ++i) {
    const recordjar::Record& r = jar[i];
    thing::Ptr* entry = registered[i];
    if (entry == nullptr || !r.Find("ref").has_value()) {
      const std::string ref = r.String("ref");
      auto it = refs.find(ref);
      if (it == refs.end()) continue;
      entry = &it->second;
    }
    (*entry)->Init(r, refs);
  }
  // The file is closed as it goes out of scope; an error on closing is of
  // no use to anybody.
}

}  // namespace

void Load() { Load(config::DataDir()); }

void Load(const std::string& dataDir) {
  // Dropped on every way out of Load. The map's entries and buckets come
  // from one arena, released whole after the map: a large world's map then
  // lies in few pages rather than among the objects, and is not freed entry
  // by entry.
  std::pmr::monotonic_buffer_resource arena;
  thing::Refs refs(&arena);
  // The data directory's text already ends in a separator.
  auto [paths, err] = platform::path::Glob(dataDir + "*.trj");
  if (err) {
    LOGF("Failed to find data files: %s", err);
    return;
  }
  for (const std::string& path : paths) {
    if (path.ends_with(kConfigSuffix)) continue;
    load(path, refs);
  }
}

}  // namespace loader
