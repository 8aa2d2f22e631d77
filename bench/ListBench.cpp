// Lists a folder of 100 000 article files and prints how long the listing took.

#include "article/ArticleFiles.h"
#include "support/TextModel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main()
{
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "sq-list-bench-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why the writable buffer of tmpl is passed.
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    constexpr int kFiles = 100000;
    for (int i = 0; i < kFiles; ++i) {
        // Mixed case and a Chinese part, as real article folders have.
        const std::string name =
            (i % 2 ? "Article-" : "article-") + std::to_string(i) + sq::toUtf8("文章") + (i % 3 ? ".txt" : ".TXT");
        // The files are created empty; a failed open is skipped and shows up later as a count
        // below 100 000.
        const int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }

    const auto start = std::chrono::steady_clock::now();
    // One name in three ends in ".TXT" (i % 3 == 0), so the count check passes only if the "*.txt"
    // pattern also matches the upper-case extension.
    const auto list = sq::listArticleFiles(sq::fromUtf8(dir.string()), "*.txt");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The folder is removed before the count check, so a failed run leaves no files behind.
    fs::remove_all(dir);
    if (list.size() != static_cast<std::size_t>(kFiles)) {
        std::fprintf(stderr, "listed %zu files, expected %d\n", list.size(), kFiles);
        return 1;
    }
    std::printf("BENCH list.100k %.3f s\n", seconds);
    return 0;
}
