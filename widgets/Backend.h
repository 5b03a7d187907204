// What each backend provides beneath the portable part of the layer. The
// portable part answers the test hooks first and calls these only when no
// hook is set, so every backend gets the same seams.
#pragma once

#include <string>
#include <string_view>

#include "widgets/Testing.h"

namespace widgets {

class TForm;

namespace backend {

void ShowBox(testing::BoxKind kind, std::u16string_view text);
bool ChooseFolder(std::u16string_view title, std::u16string& path);
void OpenAddress(TForm* owner, std::u16string_view url);

}  // namespace backend
}  // namespace widgets
