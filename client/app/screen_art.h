/*
 * Gives the screens and the art catalog one shared spelling for each fixed picture and sound path,
 * so a mistyped constant fails to compile instead of finding no art. Fixed paths are string views
 * over literals and can be kept for the whole run; numbered paths are built on demand as owned
 * strings. kAllPaths repeats the fixed ones by hand, so a new constant has to be added there too,
 * or the catalog check passes over it.
 */
#pragma once
// The art paths the reward game's screens name (the procedural art registers
// them; a test checks each against the art catalog).
#include <string>
#include <string_view>

namespace tarvolo::art {

inline constexpr std::string_view BackgroundSignIn = "Backgrounds/SignIn";
inline constexpr std::string_view BackgroundMain = "Backgrounds/Main";
inline constexpr std::string_view Header = "UI/Header";
inline constexpr std::string_view Footer = "UI/Footer";
inline constexpr std::string_view Counter = "UI/Counter";
inline constexpr std::string_view Panel = "UI/Panel";
// cover() lays this over its plain dark card as a frame.
inline constexpr std::string_view PanelDark = "UI/PanelDark";
// dialog() draws this at kDialogWidth by kDialogHeight and works out the title's place from the
// ribbon numbers below, so the picture and those numbers have to change together.
inline constexpr std::string_view Dialog = "UI/Dialog";
// blocker() uses this as its dimmer and falls back to black at 60 percent when the sprite is not
// loaded.
inline constexpr std::string_view Overlay = "UI/Overlay";
inline constexpr std::string_view SideMenu = "UI/SideMenu";
inline constexpr std::string_view ListRow = "UI/ListRow";
inline constexpr std::string_view InputField = "UI/InputField";
inline constexpr std::string_view HandIndicator = "UI/HandIndicator";
// cover() puts a SpinForever on this picture, so the turning comes from the object and the art can
// be a still.
inline constexpr std::string_view WaitSpinner = "UI/WaitSpinner";
inline constexpr std::string_view ButtonGreen = "UI/Button/Green";
inline constexpr std::string_view ButtonBlue = "UI/Button/Blue";
inline constexpr std::string_view ButtonOrange = "UI/Button/Orange";
inline constexpr std::string_view ButtonRed = "UI/Button/Red";
inline constexpr std::string_view ButtonPurple = "UI/Button/Purple";
inline constexpr std::string_view ButtonGray = "UI/Button/Gray";
inline constexpr std::string_view ButtonSpin = "UI/Button/Spin";
inline constexpr std::string_view ButtonGetSpins = "UI/Button/GetSpins";
inline constexpr std::string_view ButtonClose = "UI/Button/Close";
inline constexpr std::string_view ButtonMenu = "UI/Button/Menu";
inline constexpr std::string_view ButtonGoogle = "UI/Button/Google";
inline constexpr std::string_view IconToken = "Icons/Token";
inline constexpr std::string_view IconSpin = "Icons/Spin";
inline constexpr std::string_view IconPoints = "Icons/Points";
inline constexpr std::string_view IconUser = "Icons/User";
inline constexpr std::string_view IconVideo = "Icons/Video";
inline constexpr std::string_view IconSurvey = "Icons/Survey";
inline constexpr std::string_view IconWarning = "Icons/Warning";
inline constexpr std::string_view IconLogout = "Icons/Logout";
inline constexpr std::string_view IconGift = "Icons/Gift";
inline constexpr std::string_view WheelRim = "Wheel/Rim";
inline constexpr std::string_view WheelHub = "Wheel/Hub";
inline constexpr std::string_view WheelPointer = "Wheel/Pointer";
inline constexpr std::string_view WheelPin = "Wheel/Pin";
inline constexpr std::string_view WheelLightOff = "Wheel/LightOff";
inline constexpr std::string_view WheelLightOn = "Wheel/LightOn";
inline constexpr std::string_view WheelStand = "Wheel/Stand";
inline constexpr std::string_view WheelGlow = "Wheel/Glow";
// The dialog's title band in its 420x520 picture (pixels from the top-left; the
// art draws the ribbon there).
inline constexpr float kDialogWidth = 420, kDialogHeight = 520;
// Measured downwards from the top edge, while the widgets place things from the card's centre with
// y upwards: the band's middle is 520 / 2 - 6 - 56 / 2 = 226 above the centre and 40 + 340 / 2 -
// 420 / 2 = 0 across.
inline constexpr float kDialogRibbonX = 40, kDialogRibbonY = 6, kDialogRibbonW = 340,
                       kDialogRibbonH = 56;
// wheelFace() does not check its argument against this range; 3 would still give the path
// "Wheel/Face/3".
inline constexpr int kWheelMinSegments = 4;
inline constexpr int kWheelMaxSegments = 16;
// The wheel face with n segments (segment 0 at the top, going clockwise).
inline std::string wheelFace(int segments) { return "Wheel/Face/" + std::to_string(segments); }
// For 3 this gives "Daily/Day/3". The result is a temporary string: store it in a std::string
// before taking a string_view that has to outlive the statement.
inline std::string dailyDay(int i) { return "Daily/Day/" + std::to_string(i); }
inline std::string dailyDayCount(int i) { return "Daily/DayCount/" + std::to_string(i); }

inline constexpr std::string_view SoundTick = "Sounds/Tick";
inline constexpr std::string_view SoundSpinLoop = "Sounds/SpinLoop";
inline constexpr std::string_view SoundWheelMusic = "Sounds/WheelMusic";
inline constexpr std::string_view SoundCoins = "Sounds/Coins";
inline constexpr std::string_view SoundButtonClick = "Sounds/ButtonClick";

// Every fixed path above, for the catalog check.
inline constexpr std::string_view kAllPaths[] = {
    BackgroundSignIn, BackgroundMain, Header,          Footer,         Counter,         Panel,
    PanelDark,        Dialog,         Overlay,         SideMenu,       ListRow,         InputField,
    HandIndicator,    WaitSpinner,    ButtonGreen,     ButtonBlue,     ButtonOrange,    ButtonRed,
    ButtonPurple,     ButtonGray,     ButtonSpin,      ButtonGetSpins, ButtonClose,     ButtonMenu,
    ButtonGoogle,     IconToken,      IconSpin,        IconPoints,     IconUser,        IconVideo,
    IconSurvey,       IconWarning,    IconLogout,      IconGift,       WheelRim,        WheelHub,
    WheelPointer,     WheelPin,       WheelLightOff,   WheelLightOn,   WheelStand,      WheelGlow,
    SoundTick,        SoundSpinLoop,  SoundWheelMusic, SoundCoins,     SoundButtonClick};

}  // namespace tarvolo::art
