import Vantelo

ArticleListScreen {
    kind: ArticleListScreenState.About
}
