import Vantelo

ArticleListScreen {
    kind: ArticleListScreenState.News
}
