// Program entry: the command line, the title and the two run modes.
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

int RunAnalysis(const std::string& title, int mode)
{
    (void)title;
    (void)mode;
    return 0;
}

int RunSimulation(const std::string& title)
{
    (void)title;
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc > 3) {
        std::cout << "Usage: Orvex [Simulation] [FileTile]" << std::endl;
        return 0;
    }

    int mode = 0;
    std::string title;
    if (argc == 3) {
        mode = std::atoi(argv[1]);
        title = argv[2];
    } else if (argc == 2) {
        title = argv[1];
    } else {
        std::cout << "Enter the data-file name without extension: ";
        std::cout.flush();
        std::cin >> title;
    }

    if (mode == 1) return RunSimulation(title);
    return RunAnalysis(title, mode);
}
