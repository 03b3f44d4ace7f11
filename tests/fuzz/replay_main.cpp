// Runs a fuzz target on the inputs it was seeded with: every file in the folders (or the files)
// given, in name order, so that the target keeps building and its checks keep running in builds
// without a fuzzer. Fails on no input at all, and names the input whose check was broken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path given(argv[i]);
        if (fs::is_directory(given)) {
            for (const auto& entry : fs::recursive_directory_iterator(given)) {
                if (entry.is_regular_file()) inputs.push_back(entry.path());
            }
        } else if (fs::is_regular_file(given)) {
            inputs.push_back(given);
        } else {
            std::cerr << "no such seed file or folder: " << given << '\n';
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::cerr << "no seeds to replay\n";
        return 2;
    }
    int broken = 0;
    for (const fs::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // Printed first, so that a sanitizer's report follows the name of its input.
        std::cout << "replaying " << input.string() << '\n' << std::flush;
        try {
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        } catch (const std::exception& e) {
            std::cerr << input.string() << ": " << e.what() << '\n';
            ++broken;
        }
    }
    std::cout << inputs.size() << " seeds replayed, " << broken << " broken\n";
    return broken == 0 ? 0 : 1;
}
