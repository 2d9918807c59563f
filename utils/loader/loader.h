// loader: builds the world from the data files, once, at start-up.
//
// Every file of the data directory whose name ends in ".trj" is loaded, in
// ascending byte order of the names, except those ending in "config.trj".
// Each file takes two passes: the first makes a location, start location or
// item of every record of type "basic", "start" or "item" and registers it
// under the record's "ref" field; the second lets the object registered
// under each record's ref link itself to the objects its record names. A
// file can therefore name objects of its own and of earlier files only.
//
// The reference map lives only while Load runs; afterwards the objects are
// held by the world's own links (exits, the contents of locations and the
// list of start locations). Problems in the data are logged and skipped;
// nothing stops the load. Load runs on the main thread before any session
// exists, so it takes no lock.
#ifndef TAVROSK_UTILS_LOADER_LOADER_H_
#define TAVROSK_UTILS_LOADER_LOADER_H_

#include <string>

namespace loader {

// Loads the world from config::DataDir().
void Load();

// Loads the world from the files "*.trj" in `dataDir`, a directory path
// ending in "/".
void Load(const std::string& dataDir);

}  // namespace loader

#endif  // TAVROSK_UTILS_LOADER_LOADER_H_
