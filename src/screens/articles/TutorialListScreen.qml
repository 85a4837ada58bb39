import Vantelo

ArticleListScreen {
    kind: ArticleListScreenState.Tutorials
}
