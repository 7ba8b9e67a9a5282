// Keeps a folder library non-empty while its folder fills up.
namespace tarvolo { [[maybe_unused]] static int libraryAnchor = 0; }
