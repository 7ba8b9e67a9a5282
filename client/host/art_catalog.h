#pragma once
// Every sprite path the procedural art registers in engine::Resources.
// Game code and scene builders name sprites through these constants so a typo
// fails to compile instead of showing a placeholder. This header is light on
// purpose (no Cairo): scene builders include it; host::registerArt draws them.
//
// Sizes are in pixels; every sprite has its pivot at the centre and 100 pixels
// per world unit unless noted, so a 128 px symbol is 1.28 units in world space.
#include <array>
#include <string>
#include <string_view>

namespace tarvolo::host::art {

// ---- Wheel (main screen prize wheel) -------------------------------------
// A whole wheel face with n equal coloured segments, segment 0 centred at the
// top, segments going clockwise, 440x440. Faces exist for n = kWheelMinSegments
// .. kWheelMaxSegments; labels are separate texts laid over it.
inline constexpr int kWheelMinSegments = 4;
inline constexpr int kWheelMaxSegments = 16;
inline std::string wheelFace(int segments) { return "Wheel/Face/" + std::to_string(segments); }
inline constexpr std::string_view WheelSegment =
    "Wheel/Segment";  // one 45° wedge, tip at the pivot (0.5, 0)
inline constexpr std::string_view WheelRim =
    "Wheel/Rim";  // golden ring with bolts, 480x480, transparent centre
inline constexpr std::string_view WheelHub = "Wheel/Hub";  // centre cap, 96x96
inline constexpr std::string_view WheelPointer =
    "Wheel/Pointer";                                       // red pointer pointing down, 64x88
inline constexpr std::string_view WheelPin = "Wheel/Pin";  // rim pin, 18x18
inline constexpr std::string_view WheelLightOff = "Wheel/LightOff";  // rim light off, 28x28
inline constexpr std::string_view WheelLightOn = "Wheel/LightOn";  // rim light on (glowing), 28x28
inline constexpr std::string_view WheelStand = "Wheel/Stand";  // base the wheel stands on, 300x120
inline constexpr std::string_view WheelGlow =
    "Wheel/Glow";  // soft radial glow behind the wheel, 520x520

// ---- Buttons (rounded, gradient, shine), 240x80 unless noted ------------
inline constexpr std::string_view ButtonGreen = "UI/Button/Green";
inline constexpr std::string_view ButtonBlue = "UI/Button/Blue";
inline constexpr std::string_view ButtonOrange = "UI/Button/Orange";
inline constexpr std::string_view ButtonRed = "UI/Button/Red";
inline constexpr std::string_view ButtonPurple = "UI/Button/Purple";
inline constexpr std::string_view ButtonGray = "UI/Button/Gray";  // disabled look
inline constexpr std::string_view ButtonSpin =
    "UI/Button/Spin";  // big round "SPIN" button, 180x180
inline constexpr std::string_view ButtonAutoSpin =
    "UI/Button/AutoSpin";                                         // round, circular arrows, 180x180
inline constexpr std::string_view ButtonStop = "UI/Button/Stop";  // round red stop, 180x180
inline constexpr std::string_view ButtonGetSpins =
    "UI/Button/GetSpins";  // round green, ringed, no caption, 180x180
inline constexpr std::string_view ButtonRound = "UI/Button/Round";  // plain round blue, 96x96
inline constexpr std::string_view ButtonClose = "UI/Button/Close";  // round red with a cross, 72x72
inline constexpr std::string_view ButtonBack = "UI/Button/Back";  // round with a left arrow, 72x72
inline constexpr std::string_view ButtonMenu = "UI/Button/Menu";  // three bars, 72x72
inline constexpr std::string_view ButtonPlus = "UI/Button/Plus";  // 72x72
inline constexpr std::string_view ButtonMinus = "UI/Button/Minus";  // 72x72
inline constexpr std::string_view ButtonGoogle =
    "UI/Button/Google";  // white "sign in" pill with a G mark, 320x80

// ---- Panels, dialogs and widgets -----------------------------------------
inline constexpr std::string_view Panel = "UI/Panel";          // light rounded card, 400x300
inline constexpr std::string_view PanelDark = "UI/PanelDark";  // translucent dark card, 400x300
inline constexpr std::string_view Dialog = "UI/Dialog";  // dialog with a title ribbon, 420x520
// The dialog's title band in its picture's pixels (from the top-left): a title fits inside it.
inline constexpr int kDialogRibbonX = 40, kDialogRibbonY = 6, kDialogRibbonW = 340,
                     kDialogRibbonH = 56;
inline constexpr std::string_view DialogRibbon = "UI/DialogRibbon";  // title ribbon alone, 360x80
inline constexpr std::string_view Header = "UI/Header";              // top bar, 480x96
inline constexpr std::string_view Footer = "UI/Footer";              // bottom bar, 480x120
inline constexpr std::string_view Counter = "UI/Counter";  // pill for a balance figure, 200x56
inline constexpr std::string_view InputField = "UI/InputField";  // white field with border, 360x64
inline constexpr std::string_view ProgressBack = "UI/Progress/Back";  // 300x28
inline constexpr std::string_view ProgressFill =
    "UI/Progress/Fill";  // 300x28 (use Image Filled, horizontal)
inline constexpr std::string_view ToggleOn = "UI/Toggle/On";         // switch, 96x52
inline constexpr std::string_view ToggleOff = "UI/Toggle/Off";       // 96x52
inline constexpr std::string_view Checkmark = "UI/Checkmark";        // 48x48
inline constexpr std::string_view ScrollHandle = "UI/ScrollHandle";  // 12x80
inline constexpr std::string_view ListRow = "UI/ListRow";            // list row card, 440x80
inline constexpr std::string_view Divider = "UI/Divider";            // 400x4
inline constexpr std::string_view Overlay = "UI/Overlay";  // 8x8 black 60 % (stretch full screen)
inline constexpr std::string_view HandIndicator = "UI/HandIndicator";  // pointing hand, 96x96
inline constexpr std::string_view WaitSpinner = "UI/WaitSpinner";      // loading ring, 96x96
inline constexpr std::string_view SideMenu = "UI/SideMenu";  // slide-in menu background, 360x800
inline constexpr std::string_view Badge = "UI/Badge";        // small red notification dot, 32x32

// ---- Icons, 96x96 ----------------------------------------------------------
inline constexpr std::string_view IconCoin = "Icons/Coin";
inline constexpr std::string_view IconToken = "Icons/Token";
inline constexpr std::string_view IconSpin = "Icons/Spin";
inline constexpr std::string_view IconPoints = "Icons/Points";
inline constexpr std::string_view IconCash = "Icons/Cash";
inline constexpr std::string_view IconVideo = "Icons/Video";
inline constexpr std::string_view IconSurvey = "Icons/Survey";
inline constexpr std::string_view IconGift = "Icons/Gift";
inline constexpr std::string_view IconStar = "Icons/Star";          // lit star
inline constexpr std::string_view IconStarGray = "Icons/StarGray";  // grey star
inline constexpr std::string_view IconSettings = "Icons/Settings";
inline constexpr std::string_view IconHistory = "Icons/History";
inline constexpr std::string_view IconShare = "Icons/Share";
inline constexpr std::string_view IconInfo = "Icons/Info";
inline constexpr std::string_view IconTrophy = "Icons/Trophy";
inline constexpr std::string_view IconCrown = "Icons/Crown";
inline constexpr std::string_view IconLevel = "Icons/Level";
inline constexpr std::string_view IconSound = "Icons/Sound";
inline constexpr std::string_view IconMute = "Icons/Mute";
inline constexpr std::string_view IconLogout = "Icons/Logout";
inline constexpr std::string_view IconRate = "Icons/Rate";
inline constexpr std::string_view IconPrivacy = "Icons/Privacy";
inline constexpr std::string_view IconCamera = "Icons/Camera";
inline constexpr std::string_view IconWarning = "Icons/Warning";
inline constexpr std::string_view IconCheck = "Icons/Check";
inline constexpr std::string_view IconLock = "Icons/Lock";
inline constexpr std::string_view IconUser = "Icons/User";

// ---- Daily strip (the days a player has collected), 96x96 ----------------
inline constexpr int kDailyDays = 7;
inline std::string dailyDay(int i) { return "Daily/Day/" + std::to_string(i); }  // day to come
inline std::string dailyDayCount(int i) {
    return "Daily/DayCount/" + std::to_string(i);
}  // current/collected day

// ---- Chests (bonus pick game), 160x160 -----------------------------------
// Frame folders are played by a sprite-sequence player: load the folder, not a frame.
inline constexpr std::string_view ChestClosed = "Chest/Closed";
inline constexpr std::string_view ChestHaveFolder = "Chest/Have";    // lid opens, coins glitter
inline constexpr std::string_view ChestEmptyFolder = "Chest/Empty";  // lid opens, dust puff
inline constexpr int kChestFrames = 8;
inline std::string chestHave(int frame) { return "Chest/Have/" + std::to_string(frame); }
inline std::string chestEmpty(int frame) { return "Chest/Empty/" + std::to_string(frame); }
inline constexpr std::string_view ChestEmptyMark = "Chest/EmptyMark";  // grey cross badge, 64x64

// ---- Playing cards (risk game), 120x168 ----------------------------------
// Folder "Cards/" holds exactly the 52 faces and the back; face names contain the
// suit word ("Diamonds", "Hearts", "Spade", "Clubs") and the back's name contains
// "FaceDown", which is how the risk game sorts them.
inline constexpr std::string_view CardsFolder = "Cards/";
inline constexpr std::string_view CardBack = "Cards/FaceDown";
inline constexpr std::array<std::string_view, 13> kCardRanks = {"A", "2", "3",  "4", "5", "6", "7",
                                                                "8", "9", "10", "J", "Q", "K"};
// Index order matches PokerType: Diamonds 0, Hearts 1, Spade 2, Clubs 3.
inline constexpr std::array<std::string_view, 4> kCardSuits = {"Diamonds", "Hearts", "Spade",
                                                               "Clubs"};
// "Cards/<rank>Of<suit>", e.g. cardFace("Q", "Hearts") == "Cards/QOfHearts".
inline std::string cardFace(std::string_view rank, std::string_view suit) {
    return "Cards/" + std::string(rank) + "Of" + std::string(suit);
}

// ---- Slot symbols, 128x128 -------------------------------------------------
// Still images "Slots/Symbols/<name>"; the highlighted (chosen) animation of each
// symbol is the frame folder "Slots/Highlight/<name>" (kHighlightFrames frames).
inline constexpr std::array<std::string_view, 12> kSlotNormalSymbols = {
    "Cherry", "Lemon", "Orange", "Plum",    "Grapes", "Watermelon",
    "Bell",   "Bar",   "Seven",  "Diamond", "Star",   "Horseshoe"};
inline constexpr std::string_view SymbolWild = "Slots/Symbols/Wild";
inline constexpr std::string_view SymbolScatter = "Slots/Symbols/Scatter";
inline constexpr std::string_view SymbolBonus = "Slots/Symbols/Bonus";
inline constexpr std::string_view SymbolBooster = "Slots/Symbols/Booster";
// Names of the special symbols, as used in symbolPath / highlightFolder.
inline constexpr std::array<std::string_view, 4> kSlotSpecialSymbols = {"Wild", "Scatter", "Bonus",
                                                                        "Booster"};
inline std::string symbolPath(std::string_view name) {
    return "Slots/Symbols/" + std::string(name);
}
inline std::string highlightFolder(std::string_view name) {
    return "Slots/Highlight/" + std::string(name);
}
inline constexpr int kHighlightFrames = 8;

// ---- Slot machine screen ---------------------------------------------------
inline constexpr std::string_view SlotFrame = "Slots/Frame";        // reel window frame, 470x300
inline constexpr std::string_view SlotReelBack = "Slots/ReelBack";  // one reel's background, 88x280
inline constexpr std::string_view SlotLineMarker = "Slots/LineMarker";  // numbered-line bead, 36x36
inline constexpr std::string_view SlotWinFrame =
    "Slots/WinFrame";  // glowing square around a winning cell, 136x136
inline constexpr std::string_view SlotFairy = "Slots/Fairy";  // the wild-show character, 128x128
inline constexpr std::string_view SlotCoin = "Slots/Coin";    // one flying coin, 48x48
inline constexpr std::string_view SlotSparkle = "Slots/Sparkle";  // particle star, 32x32
inline constexpr std::string_view SlotFire = "Slots/Fire";        // leader's flame frame, 120x120
inline constexpr std::string_view SlotJackpotPlate = "Slots/JackpotPlate";  // 360x90
inline constexpr std::string_view SlotFreeSpinsCard =
    "Slots/FreeSpinsCard";  // free-spin announcement, 300x200
inline constexpr std::string_view SlotMoreSpinsCard =
    "Slots/MoreSpinsCard";  // extra spins announcement, 300x200
inline constexpr std::string_view SlotRandomCard =
    "Slots/RandomCard";  // card behind the random symbol, 160x200
// Booster countdown animation frames.
inline constexpr std::string_view SlotBoosterFolder = "Slots/BoosterFx";
inline constexpr int kBoosterFrames = 8;
// Caption animations ("pathTextWin"): element 4 is the jackpot caption.
inline constexpr std::array<std::string_view, 5> kCaptionFolders = {
    "Slots/Captions/BigWin", "Slots/Captions/HugeWin", "Slots/Captions/MegaWin",
    "Slots/Captions/FreeSpins", "Slots/Captions/Jackpot"};
inline constexpr int kCaptionFrames = 10;  // each caption 400x140

// ---- Backgrounds, 480x800 ---------------------------------------------------
inline constexpr std::string_view BackgroundSignIn = "Backgrounds/SignIn";
inline constexpr std::string_view BackgroundMain = "Backgrounds/Main";
inline constexpr std::string_view BackgroundLobby = "Backgrounds/Lobby";
// The slot games' background sets: "Backgrounds/Slots/0" ... (kSlotBackgrounds).
inline constexpr int kSlotBackgrounds = 6;
inline std::string slotBackground(int i) { return "Backgrounds/Slots/" + std::to_string(i); }
// Lobby tiles for the three games, 440x196.
inline constexpr std::array<std::string_view, 3> kGameTiles = {"Lobby/Game", "Lobby/Game2",
                                                               "Lobby/Game3"};

// ---- Avatars (ranking board), 128x128 --------------------------------------
inline constexpr int kAvatarCount = 12;
inline std::string avatar(int i) { return "Avatars/" + std::to_string(i); }
inline constexpr std::string_view AvatarsFolder = "Avatars";
inline constexpr std::string_view AvatarFrame =
    "Avatars/Frame/Gold";  // ring around an avatar, 144x144 (not in the folder)

// ---- Sound clips (generated in code), registered as clips -----------------
inline constexpr std::string_view SoundTick = "Sounds/Tick";  // wheel pin tick
inline constexpr std::string_view SoundSpinLoop =
    "Sounds/SpinLoop";  // looping whirr while a wheel or reels turn
inline constexpr std::string_view SoundWheelMusic =
    "Sounds/WheelMusic";  // gentle looping background of the wheel
inline constexpr std::string_view SoundCoin = "Sounds/Coin";
inline constexpr std::string_view SoundCoins = "Sounds/Coins";  // shower of coins (counting up)
inline constexpr std::string_view SoundWinJingle = "Sounds/WinJingle";
inline constexpr std::string_view SoundBigWin = "Sounds/BigWin";  // longer fanfare (over 2 s)
inline constexpr std::string_view SoundJackpot = "Sounds/Jackpot";
inline constexpr std::string_view SoundCardFlip = "Sounds/CardFlip";
inline constexpr std::string_view SoundChestOpen = "Sounds/ChestOpen";
inline constexpr std::string_view SoundChestEmpty = "Sounds/ChestEmpty";
inline constexpr std::string_view SoundAlert = "Sounds/Alert";
inline constexpr std::string_view SoundButtonClick = "Sounds/ButtonClick";
inline constexpr std::string_view SoundReelStop = "Sounds/ReelStop";
inline constexpr std::string_view SoundScatter = "Sounds/Scatter";
inline constexpr std::string_view SoundBonus = "Sounds/Bonus";
inline constexpr std::string_view SoundBooster = "Sounds/Booster";
inline constexpr std::string_view SoundWild = "Sounds/Wild";
inline constexpr std::string_view SoundRandomTick =
    "Sounds/RandomTick";  // free-spin random-symbol draw
inline constexpr std::string_view SoundConvert =
    "Sounds/Convert";  // a tile turning into the random symbol
inline constexpr std::string_view SoundLevelUp = "Sounds/LevelUp";
inline constexpr std::string_view SoundLose = "Sounds/Lose";

}  // namespace tarvolo::host::art
