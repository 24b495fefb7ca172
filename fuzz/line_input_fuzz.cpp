// Arbitrary bytes through the key decoder (in both of its modes, in a UTF-8
// locale or not, with the Esc delay running out at arbitrary points) into
// the line editor: no crash, no hang, never more than 255 bytes in the line,
// and its characters always add up to its bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "keys/key_decoder.h"

namespace {

class AbortOnError final : public nameswap::ErrorSink {
 public:
  [[noreturn]] void raiseError(std::uint16_t) override { std::abort(); }
};

class NoKeys final : public nameswap::Keyboard {
 public:
  std::optional<nameswap::Key> readKey() override { return std::nullopt; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nameswap;
  FuzzedDataProvider input(data, size);
  const auto source = input.ConsumeBool() ? KeyDecoder::Source::terminal : KeyDecoder::Source::pipe;
  const std::uint8_t erase = input.ConsumeBool() ? 127 : 8;
  KeyDecoder decoder(source, erase, input.ConsumeBool());

  AbortOnError errors;
  TextScreen screen(errors);
  screen.initScreen({input.ConsumeIntegralInRange(1, 25), input.ConsumeIntegralInRange(1, 80)});
  NoKeys keyboard;
  LineInput editor(screen, keyboard, errors);
  editor.begin();

  while (input.remaining_bytes() > 0) {
    const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(0, 16);
    const bool cooked = input.ConsumeBool();
    for (const std::uint8_t byte : input.ConsumeBytes<std::uint8_t>(chunk)) {
      decoder.push(byte, cooked);
    }
    if (input.ConsumeBool()) decoder.timeout();
    while (const auto key = decoder.next()) {
      if (editor.feed(*key)) {
        editor.end(false);
        editor.nextStringItem();
        editor.nextNumberItem();
        editor.nextStringItem();
        editor.begin();
      }
      const LineBuffer& line = editor.buffer();
      if (line.text.size() > LineBuffer::capacity) std::abort();
      std::size_t bytes = 0;
      for (const std::uint8_t characterSize : line.characterSizes) bytes += characterSize;
      if (bytes != line.text.size()) std::abort();
    }
  }
  return 0;
}
