#include "services/FolderProcessing.h"

#include "support/Decoder.h"
#include "support/TextHelpers.h"
#include "support/TextModel.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace sq {

std::string encodeOutput(const std::string& body, int encodingCode)
{
    if (encodingCode < EncodingUtf8 || encodingCode > EncodingBig5Hkscs)
        return body;
    static const char* const marks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    std::string out = encodingCode <= EncodingUtf16Be ? marks[encodingCode - EncodingUtf8] : "";
    return out + convertBytes(body, "GB18030", charsetName(encodingCode));
}

std::string outputPath(const std::string& inputPath, const std::string& serviceFolder, const std::string& title)
{
    const long slash = findTextRev(inputPath, "/");
    const std::string folder = slash > 0 ? inputPath.substr(0, static_cast<std::size_t>(slash) - 1) : ".";
    const std::string name = slash > 0 ? inputPath.substr(static_cast<std::size_t>(slash)) : inputPath;
    const long dot = findTextRev(name, ".");
    const std::string extension = dot > 0 ? name.substr(static_cast<std::size_t>(dot)) : std::string();
    return folder + "/" + serviceFolder + "/" + safeFileName(title) + (extension.empty() ? "" : "." + extension);
}

bool writeOutputFile(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path target(toUtf8(path));
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

FolderResult processFolder(const FolderJob& job)
{
    FolderResult result;
    const int total = static_cast<int>(job.files.size());
    for (const std::string& file : job.files) {
        int code = EncodingUndetermined;
        std::string body = decodeText(file, 0, &code);
        std::string title = fileStem(file, true);
        const std::string answer = job.run(title, body);
        if (!answer.empty()) {
            const std::string path = outputPath(file, job.serviceFolder, title);
            if (writeOutputFile(path, encodeOutput(body, code))) {
                ++result.written;
                result.lastWritten = path;
            }
        }
        ++result.done;
        if (job.progress)
            job.progress({result.done, total, result.written, title, body});
        if (job.stopRequested && job.stopRequested())
            break;
    }
    return result;
}

} // namespace sq
