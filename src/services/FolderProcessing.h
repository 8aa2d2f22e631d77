#pragma once
// Runs one text service over every article file of a folder and writes each result next to its
// input, in a sub-folder named after the service, in the input's own encoding.

#include <functional>
#include <string>
#include <vector>

namespace sq {

// The bytes of an output file: the body (internal text) in the encoding the input was read with
// (the decoder's codes): UTF-8, UTF-16LE and UTF-16BE with their byte-order mark, Big5 and
// Big5-HKSCS without; GBK and undetermined input as the internal bytes.
std::string encodeOutput(const std::string& body, int encodingCode);

// folder of inputPath + "/" + serviceFolder + "/" + title + "." + the input's extension. The title
// comes from an outside service, so it passes safeFileName and cannot leave the folder.
std::string outputPath(const std::string& inputPath, const std::string& serviceFolder, const std::string& title);

// Writes bytes to path (internal text), creating its folders. False when anything failed.
bool writeOutputFile(const std::string& path, const std::string& bytes);

struct FolderProgress {
    int index = 0; // 1-based number of the file just done
    int total = 0;
    int written = 0; // files written so far
    std::string title;
    std::string body;
};

struct FolderJob {
    std::vector<std::string> files; // internal-text paths
    std::string serviceFolder;
    // Runs the service on title and body (written back in place); returns its result, "" on failure.
    std::function<std::string(std::string& title, std::string& body)> run;
    // Called after every file (on the processing thread).
    std::function<void(const FolderProgress&)> progress;
    // Tested after every file.
    std::function<bool()> stopRequested;
};

struct FolderResult {
    int done = 0;            // files processed
    int written = 0;         // outputs written
    std::string lastWritten; // path of the last output, "" when none
};

FolderResult processFolder(const FolderJob& job);

} // namespace sq
