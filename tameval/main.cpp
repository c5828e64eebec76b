// tameval: scores the recogniser over a folder of labelled recordings.

int main() {
    return 0;
}
