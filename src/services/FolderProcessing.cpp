/*
 * Processes a folder job's files one by one: decode the file and note its encoding, run the job's
 * service, and write a successful result as a new file through outputName, encodeOutput and
 * writeNewOutputFile. processFolder gathers counts and the last path and failure into
 * FolderResult, reports progress after each file and checks for a stop request.
 */
#include "services/FolderProcessing.h"

#include "support/Decoder.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sq {

std::string encodeOutput(const std::string& body, int encodingCode)
{
    // Codes outside UTF-8..Big5-HKSCS, such as GBK and undetermined, keep the internal bytes.
    if (encodingCode < EncodingUtf8 || encodingCode > EncodingBig5Hkscs)
        return body;
    static const char* const marks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    // Indexing marks this way relies on UTF-8, UTF-16LE and UTF-16BE being the first three codes
    // in that order.
    std::string out = encodingCode <= EncodingUtf16Be ? marks[encodingCode - EncodingUtf8] : "";
    return out + convertBytes(body, "GB18030", charsetName(encodingCode));
}

OutputName outputName(const std::string& inputPath, const std::string& serviceFolder, const std::string& title)
{
    const long slash = findTextRev(inputPath, "/");
    // findTextRev's result is used as a 1-based position: "dir/a.txt" gives 4, folder "dir", name
    // "a.txt", and then a dot at 2 gives extension "txt".
    const std::string folder = slash > 0 ? inputPath.substr(0, static_cast<std::size_t>(slash) - 1) : ".";
    const std::string name = slash > 0 ? inputPath.substr(static_cast<std::size_t>(slash)) : inputPath;
    const long dot = findTextRev(name, ".");
    return {folder + "/" + serviceFolder, safeFileName(title),
            dot > 0 ? name.substr(static_cast<std::size_t>(dot)) : std::string()};
}

std::string numberedOutputPath(const OutputName& name, int n)
{
    std::string stem = name.stem;
    if (stem.empty())
        stem = std::to_string(n);
    else if (n > 1)
        stem += "(" + std::to_string(n) + ")";
    return name.folder + "/" + stem + (name.extension.empty() ? "" : "." + name.extension);
}

std::string outputPath(const std::string& inputPath, const std::string& serviceFolder, const std::string& title)
{
    return numberedOutputPath(outputName(inputPath, serviceFolder, title), 1);
}

std::string writeNewOutputFile(const OutputName& name, const std::string& bytes, std::string* problem)
{
    auto fail = [&](const std::string& path, int error) {
        if (problem)
            *problem = "写不进文件（" + std::string(std::strerror(error)) + "）：" + path;
        return std::string();
    };
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(toUtf8(name.folder)), ec);
    // "x" creates the file or fails when the name is taken, so no output ever replaces another.
    constexpr int kMostChoices = 10000;
    // A taken name moves on to the next number; any other open error ends the search at once.
    for (int n = 1; n <= kMostChoices; ++n) {
        const std::string path = numberedOutputPath(name, n);
        const std::string osPath = toUtf8(path);
        std::FILE* f = std::fopen(osPath.c_str(), "wbx");
        if (!f) {
            if (errno == EEXIST)
                continue;
            return fail(path, errno);
        }
        const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // errno is saved before fclose, which may overwrite it.
        const int writeError = errno;
        const bool closed = std::fclose(f) == 0;
        if (whole && closed)
            return path;
        const int error = !whole ? writeError : errno;
        std::remove(osPath.c_str());
        return fail(path, error);
    }
    // All 10000 names are taken.
    return fail(numberedOutputPath(name, kMostChoices), EEXIST);
}

FolderResult processFolder(const FolderJob& job)
{
    FolderResult result;
    const int total = static_cast<int>(job.files.size());
    for (const std::string& file : job.files) {
        int code = EncodingUndetermined;
        std::string body = decodeText(file, 0, &code);
        std::string title = fileStem(file, true);
        std::string failure;
        // run may rewrite title and body in place. The written bytes are the body as run leaves
        // it, and the answer only decides whether anything is written.
        const std::string answer = job.run(title, body, failure);
        if (!answer.empty()) {
            // A failed write puts its reason into failure through the problem pointer, so the file
            // is counted as failed below.
            const std::string path =
                writeNewOutputFile(outputName(file, job.serviceFolder, title), encodeOutput(body, code), &failure);
            if (!path.empty()) {
                ++result.written;
                result.lastWritten = path;
            }
        } else if (failure.empty()) {
            failure = "没有结果";
        }
        if (!failure.empty()) {
            ++result.failed;
            const long slash = findTextRev(file, "/");
            // Only the file name after the last slash is shown, followed by the reason.
            result.lastFailure = (slash > 0 ? file.substr(static_cast<std::size_t>(slash)) : file) + "：" + failure;
        }
        ++result.done;
        if (job.progress)
            job.progress({result.done, total, result.written, title, body});
        // Checked after progress, so a stop takes effect only once the current file is completely
        // finished.
        if (job.stopRequested && job.stopRequested())
            break;
    }
    return result;
}

} // namespace sq
