#pragma once
// Runs one text service over every article file of a folder and writes each result next to its
// input, in a sub-folder named after the service, in the input's own encoding. An output never
// replaces a file: a name that is taken (by another input's result or an earlier run) gets a number.

#include <functional>
#include <string>
#include <vector>

namespace sq {

// The bytes of an output file: the body (internal text) in the encoding the input was read with
// (the decoder's codes): UTF-8, UTF-16LE and UTF-16BE with their byte-order mark, Big5 and
// Big5-HKSCS without; GBK and undetermined input as the internal bytes.
std::string encodeOutput(const std::string& body, int encodingCode);

// Where the result of an input goes: folder of inputPath + "/" + serviceFolder, the title as the
// stem and the input's extension (the text after the last dot of its name). The title comes from an
// outside service, so it passes safeFileName and cannot leave the folder. Internal text.
struct OutputName {
    std::string folder;
    std::string stem;
    std::string extension; // without the dot; "" when the input has none
};
OutputName outputName(const std::string& inputPath, const std::string& serviceFolder, const std::string& title);

// The path of choice `n` (1, 2, ...) for an output: n = 1 is folder/stem.extension; later choices
// add "(n)" to the stem. An empty stem would name a hidden file (".txt"), so it becomes the number
// alone: "1.txt", "2.txt", ...
std::string numberedOutputPath(const OutputName& name, int n);
// numberedOutputPath(outputName(...), 1).
std::string outputPath(const std::string& inputPath, const std::string& serviceFolder, const std::string& title);

// Creates the folder and writes bytes to a new file at the first free numbered path; an existing
// file is never opened for writing. Returns the path written, or "" with *problem (when given) saying
// why; a file that could not be written whole is removed again.
std::string writeNewOutputFile(const OutputName& name, const std::string& bytes, std::string* problem = nullptr);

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
    // Runs the service on title and body (written back in place); returns its result, "" on failure,
    // and then puts why into `failure`.
    std::function<std::string(std::string& title, std::string& body, std::string& failure)> run;
    // Called after every file (on the processing thread).
    std::function<void(const FolderProgress&)> progress;
    // Tested after every file.
    std::function<bool()> stopRequested;
};

struct FolderResult {
    int done = 0;            // files processed
    int written = 0;         // outputs written, each to a file of its own
    int failed = 0;          // files without an output: the service failed or the output was not written
    std::string lastWritten; // path of the last output, "" when none
    std::string lastFailure; // the input's file name, "：" and why, of the last failed file
};

FolderResult processFolder(const FolderJob& job);

} // namespace sq
