// Keeps the game library non-empty while its folders fill up.
namespace tarvolo { int gamePlaceholder = 0; }
