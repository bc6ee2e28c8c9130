// Qorvi_Init and Qorvi_End on the module state.
#pragma once

namespace tg::sdk {

// Blank current image of a new session: 296 x 1708 pixels of grey 128.
inline constexpr int kBlankWidth = 296;
inline constexpr int kBlankHeight = 1708;
inline constexpr unsigned char kBlankGrey = 128;

// The whole set-up; repeated on a running session, it frees the earlier
// work contexts first. QORVI_OK or QORVI_NO_MEMORY (nothing left allocated).
int Session_Init();

// QORVI_NOT_INITIALISED, or QORVI_OK after ending the session.
int Session_End();

}  // namespace tg::sdk
