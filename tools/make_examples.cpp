// STUB: writes the example models
int main() { return 0; }
