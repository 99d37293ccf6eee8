// Runs a fuzz target once on every file it is given (directories are read flat, in name
// order), so that builds without libFuzzer replay the committed corpus as a test.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs a fuzz target outside libFuzzer: main calls the target's optional initializer first, then
// gathers the input files from the command line, reads each one whole into memory and passes its
// bytes to LLVMFuzzerTestOneInput. No inputs, or any file that cannot be opened, ends the run with
// status 2.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
// Declared weak so that a target without an initializer still links; its address is then null and
// main skips the call.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{
std::vector<std::string> InputFiles(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path arg(argv[i]);
        if (!std::filesystem::is_directory(arg))
        {
            files.push_back(arg.string());
            continue;
        }
        std::vector<std::string> inDir;
        for (const auto& entry : std::filesystem::directory_iterator(arg))
            if (entry.is_regular_file())
                inDir.push_back(entry.path().string());
        // Directory iteration order is unspecified, so sorting keeps replays in the same order on
        // every run.
        std::sort(inDir.begin(), inDir.end());
        files.insert(files.end(), inDir.begin(), inDir.end());
    }
    return files;
}
} // namespace

int main(int argc, char** argv)
{
    // Called before InputFiles because it receives argc and argv by pointer and may change them.
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    const std::vector<std::string> files = InputFiles(argc, argv);
    if (files.empty())
    {
        std::fprintf(stderr, "%s: no input files\n", argv[0]);
        return 2;
    }
    for (const std::string& name : files)
    {
        std::ifstream in(name, std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            return 2;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        // The result is ignored: a finding stops the process inside the target through FuzzFail.
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return 0;
}
