#include "swap/run_swap.h"

#include <cstdint>
#include <string>

namespace nameswap {

namespace {

// Place numbers of the procedure's calls that can raise a RunError.
constexpr std::uint32_t panelColourPlace = 112;
constexpr std::uint32_t panelRowPlace = 130;
constexpr std::uint32_t recoveryPlace = 463;  // the undo rename; the only place a user sees

constexpr int panelTop = 14, panelBottom = 19, panelLeft = 40, panelWidth = 39;

class SwapProcedure {
 public:
  explicit SwapProcedure(const SwapServices& services)
      : screen_(services.screen), control_(services.control) {}

  void run() {
    control_.setErrorHandler([this] { recoverAfterError(); });
    drawEntryPanel();
  }

 private:
  void drawEntryPanel() {
    control_.at(panelColourPlace);
    screen_.setColour(0, 7);
    for (int row = panelTop; row <= panelBottom; ++row) {
      control_.at(panelRowPlace);
      screen_.locate(row, panelLeft);
      screen_.printText(screen_.repeatChar(panelWidth, ' '));
      screen_.endLine();
    }
  }

  void recoverAfterError() {
    screen_.clearScreen();
    control_.at(recoveryPlace);
    screen_.printText("File(s) Not Found");
    screen_.endLine();
    control_.endProgram();
  }

  TextScreen& screen_;
  RunControl& control_;
  std::string firstName_;
  std::string secondName_;
};

}  // namespace

int runSwap(const SwapServices& services) {
  SwapProcedure procedure(services);
  return services.control.run([&] { procedure.run(); });
}

}  // namespace nameswap
