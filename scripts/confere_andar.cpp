// Linked with one engine floor whole and only the floors below it: building it proves the floor
// calls nothing above itself.
int main() {
    return 0;
}
