// volmark: prints the picture on the display to an 8-pin ESC/P printer.
int main() { return 0; }
