// Placeholder so that a folder without sources still forms a library.
namespace { [[maybe_unused]] const int kEmptyUnit = 0; }
